#pragma once

#include "CubeNode.h"
#include "WorkerPool.h"

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <cstddef>
#include <vector>

namespace vantrel::parallelscene
{

/// True when updating `node` itself calls nothing but the engine's own code
/// for an entity, a light and a camera: no listener of the node or of an
/// attached object, and no object of another kind (an instanced entity, say,
/// whose move notice writes into a list its batch shares), nor an entity with
/// a skeleton or with objects on its bones.
bool ownUpdateIsQuiet(const Ogre::Node& node);
/// The same for the node, which is a plain scene node, and its whole subtree:
/// its update touches only the subtree and its objects, calls no listener,
/// and may run on any thread.
bool updatesQuietly(const Ogre::Node& node);

/// The root scene node of a ParallelSceneManager. The engine updates and culls
/// the scene graph from the root down, one node after the other. A child of
/// the root, once the root's own transform is current, needs nothing but
/// itself, its attached objects and its own subtree to be updated, and nothing
/// but the camera and its world bounds to be tested against the view; so this
/// root shares out its direct children among the pool's threads for both. Every
/// other step (the root's own transform and bounds, the render queue, listener
/// calls) happens on the calling thread in the engine's order, and the results
/// are those of the engine's serial update, bit for bit.
class ParallelRootNode : public Ogre::SceneNode
{
public:
    ParallelRootNode(Ogre::SceneManager* creator, const Ogre::String& name, WorkerPool& pool);

    /// False: every update and search is the engine's own (SceneNode's code,
    /// called as it is), on the calling thread. So it is with a pool of one.
    void setThreaded(bool on) { threaded = on; }
    bool isThreaded() const { return threaded; }
    bool runsThreaded() const { return threaded && pool.threads() > 1; }

    /// The engine's update of this node and its subtree, the direct children
    /// on all threads; a child whose subtree's update is not quiet
    /// (updatesQuietly) is updated on the calling thread, in the engine's
    /// order. When nothing under the root has asked for an update since the
    /// last one (the field stands still), the children and the merge of their
    /// bounds are skipped: they would come out as they are.
    void _update(bool updateChildren, bool parentHasChanged) override;

    /// The engine's search for visible objects from this node down, with the
    /// direct children tested against the camera on all threads; the render
    /// queue is then filled on the calling thread in the engine's order.
    void findVisibleObjects(Ogre::Camera* camera, Ogre::RenderQueue* queue,
                            Ogre::VisibleObjectsBoundsInfo* visibleBounds, bool displayNodes,
                            bool onlyShadowCasters);

    /// The camera whose view the next update is for (null: none known). While
    /// a child's new bounds are still in the cache, the update also tests them
    /// against that view; the search for visible objects that follows then
    /// uses those answers instead of reading every child's bounds again, if
    /// the view and the children have not changed in between. A search's own
    /// answers serve the next searches in the same way until a child moves.
    void setUpdateCamera(const Ogre::Camera* camera) { updateCamera = camera; }
    /// True when the last search on threads used such earlier answers instead
    /// of testing the children's bounds.
    bool searchReusedAnswers() const { return reusedAnswers; }

private:
    // The view a camera had, as the test of a box against it reads it.
    struct View
    {
        Ogre::Plane planes[6];
        bool infiniteFar = false;
        bool operator==(const View& other) const;
    };
    static bool cullsInParallel(const Ogre::Camera& camera);
    static View viewOf(const Ogre::Camera& camera);
    // True when the answers of the last test (in an update or a search) hold
    // for a search with this view: the view tested, and no child added,
    // removed or changed since.
    bool updateTestedView(const View& view) const;

    // Updates every child as after a change of this node; true when it has
    // also merged their bounds into this node's, as _updateBounds would.
    bool updateChildren();
    void noteUpdated();

    WorkerPool& pool;
    bool threaded = true;
    std::vector<Ogre::AxisAlignedBox> pieceBounds; // per piece of the update; grows, never shrinks
    std::vector<unsigned char> visible;  // per child, this frame's camera test; grows, never shrinks
    // Per child, found by this update: its subtree's update is not quiet, so
    // it is left for the calling thread. Grows, never shrinks.
    std::vector<unsigned char> leftForCaller;
    // The camera of the coming update, and what the last test covered: the
    // view, over how many children (0: no answers kept).
    const Ogre::Camera* updateCamera = nullptr;
    View testedView;
    std::size_t testedChildren = 0;
    bool reusedAnswers = false;
    // What the last full update merged, to notice a child or an object removed since.
    std::size_t childrenAtLastUpdate = 0;
    std::size_t objectsAtLastUpdate = 0;
};

namespace detail
{
// The pool, in a base class of its own ahead of the engine's: bases are
// destroyed after the derived class and in reverse order, so the pool is
// still there while the engine's destructor clears the scene, whose root
// refers to it.
struct PoolOwner
{
    WorkerPool workerPool;
};
}

/// The generic scene manager with a ParallelRootNode: what it shows, and every
/// listener event it fires, are those of the engine's generic scene manager
/// (its scene-graph update is the engine's own, which calls the root's).
/// With one thread, or switched to serial, it runs the engine's own serial
/// code for the update and the search.
class ParallelSceneManager : private detail::PoolOwner, public Ogre::SceneManager
{
public:
    /// The type name under which the factory creates it.
    static const Ogre::String typeName;

    explicit ParallelSceneManager(const Ogre::String& instanceName);
    ~ParallelSceneManager() override;

    const Ogre::String& getTypeName() const override { return typeName; }

    /// Threads that update and cull the graph, the render thread included:
    /// 0 (the default) one per core, 1 the engine's serial path alone.
    void setThreads(unsigned threads) { workerPool.setThreads(threads); }
    unsigned threads() const { return workerPool.threads(); }

    /// Switches between the threaded update and search (true, the default)
    /// and the engine's own serial code (the base class's, called as it is).
    /// Takes effect from the next update on; not to be called during one.
    void setThreaded(bool on) { parallelRoot->setThreaded(on); }
    bool isThreaded() const { return parallelRoot->isThreaded(); }
    /// True when the update and search share the graph out over threads:
    /// threaded, and more than one thread.
    bool runsThreaded() const { return parallelRoot->runsThreaded(); }

    /// The pool, for other per-frame work that wants the same threads.
    WorkerPool& workers() { return workerPool; }

    /// Makes the type known to `root` (once per root); then
    /// root.createSceneManager(typeName, name) creates one.
    static void registerWith(Ogre::Root& root);

    void _updateSceneGraph(Ogre::Camera* camera) override;
    void _findVisibleObjects(Ogre::Camera* camera, Ogre::VisibleObjectsBoundsInfo* visibleBounds,
                             bool onlyShadowCasters) override;

protected:
    /// Scene nodes of this manager are CubeNodes, made in its own blocks.
    Ogre::SceneNode* createSceneNodeImpl() override;
    Ogre::SceneNode* createSceneNodeImpl(const Ogre::String& name) override;

private:
    // The blocks the nodes are made in. They stay until their last node is
    // given back, which may be in the engine's destructor, after this.
    NodeBlocks nodeBlocks;
    ParallelRootNode* parallelRoot = nullptr;
};

}
