#pragma once

#include "CubeNode.h"
#include "EngineVersion.h"
#include "HugePages.h"
#include "TurnPass.h"
#include "WorkerPool.h"

#include <OgreSceneManager.h>
#include <OgreSceneNode.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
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

/// What the threaded scene path did, counted since the manager was made (or
/// the counters were reset): which of its ways it took, so that a test can
/// tell a fallback to the engine's code from the fast path.
struct PathCounters
{
    // The update of the root's children.
    std::uint64_t childrenUpdatedShared = 0;  ///< by the loop shared out over the threads
    std::uint64_t piecesOnWorkers = 0;        ///< pieces of that loop that a worker thread ran
    std::uint64_t shortNodeUpdates = 0;       ///< nodes of that loop updated the short way (CubeNode)
    std::uint64_t childrenUpdatedInOrder = 0; ///< on the calling thread: not quiet, or few after one that is not
    std::uint64_t viewTestsInUpdate = 0;      ///< children tested in the update against the coming search's view
    std::uint64_t stillUpdatesSkipped = 0;    ///< updates skipped, nothing having moved
    std::uint64_t enginesUpdates = 0;         ///< updates that ran the engine's own serial code
    // The search for visible objects.
    std::uint64_t searchesShared = 0;         ///< searches that tested the children on all threads
    std::uint64_t searchesReusingAnswers = 0; ///< of those, searches that used earlier answers
    // The turn of an array of cubes (rollEach).
    std::uint64_t cubesTurnedShared = 0;      ///< by the pass shared out over the threads
    std::uint64_t shortNeedUpdates = 0;       ///< of those, turns whose needUpdate took the short way
    std::uint64_t cubesRolled = 0;            ///< with Node::roll, one after the other on the calling thread
    std::uint64_t turnPlansMade = 0;          ///< plans of the array made (again after a change)
};

/// Takes over, from the threaded search for visible objects, the queueing of
/// the children of the root that carry one plain entity (a CubeNode's, see
/// CubeNode::plainEntity): given each such entity in view, in the engine's
/// order, it does what the engine's RenderQueue::processVisibleObject would do
/// with it, its own way, or declines and the engine's code does it.
class VisibleEntityQueue
{
public:
    virtual ~VisibleEntityQueue() = default;
    /// A search begins: what RenderQueue::processVisibleObject is given.
    virtual void searchBegins(Ogre::Camera* camera, Ogre::RenderQueue* queue,
                              Ogre::VisibleObjectsBoundsInfo* visibleBounds, bool onlyShadowCasters) = 0;
    /// True when `entity` is seen to (queued, or left out where the engine
    /// would leave it out); false to have the engine's code process it.
    virtual bool take(Ogre::Entity& entity) = 0;
    /// Something else is queued now: what was taken so far stays ahead of it
    /// in the queue's order.
    virtual void interrupt() = 0;
    /// The search has ended (nothing more is queued): `workers` are free for
    /// work on what was taken.
    virtual void searchEnds(WorkerPool& workers) = 0;
};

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
    ParallelRootNode(Ogre::SceneManager* creator, const Ogre::String& name, WorkerPool& pool, PathCounters& counters);

    /// False: every update and search is the engine's own (SceneNode's code,
    /// called as it is), on the calling thread. So it is with a pool of one.
    void setThreaded(bool on) { threaded = on; }
    bool isThreaded() const { return threaded; }
    bool runsThreaded() const { return threaded && pool.threads() > 1; }

    /// The engine's update of this node and its subtree, the direct children
    /// on all threads. The children are walked in the engine's order; one
    /// whose subtree's update is not quiet (updatesQuietly) is updated on the
    /// calling thread in its turn, after every child before it and before any
    /// child after it, so that its listeners see and change what they would
    /// in the engine's serial update. When nothing under the root has asked
    /// for an update since the last one (the field stands still), the
    /// children and the merge of their bounds are skipped: they would come out
    /// as they are.
    void _update(bool updateChildren, bool parentHasChanged) override;

    Ogre::Node* removeChild(unsigned short index) override;
    Ogre::Node* removeChild(Ogre::Node* child) override;
    Ogre::Node* removeChild(const Ogre::String& name) override;
    void removeAllChildren() override;

    /// For TurnPass: while a pass turns children of this node, their requests
    /// for an update are not kept (the node counts as updating all its
    /// children); endTurn then says which children the engine's update would
    /// not walk (none turned, or turned having asked before), and the next
    /// update walks the others, as the engine walks the children that asked:
    /// in the order of their addresses, told to update only what changed.
    void beginTurn();
    /// `byAddress` and `listIndex`: the children in the order of their
    /// addresses and where each is in the child list (null: the list has
    /// that order), valid until the children change.
    void endTurn(const std::vector<const Ogre::Node*>& notWalked, Ogre::Node* const* byAddress,
                 const std::size_t* listIndex);
    /// During a turn: the coming update walks every child anyway.
    bool updatesAllChildren() const { return allBeforeTurn; }
    /// During a turn: the coming update walks `child` whatever the turn does
    /// (it asked, or an earlier turn of the same frame leaves it walked).
    bool willWalk(const Ogre::Node* child) const;
    /// Children removed from this node so far (every way of removing one
    /// counts): with the number of children, it says whether the child list
    /// is still the one seen before, as children are only ever added at its
    /// end.
    std::uint64_t childRemovals() const { return removals; }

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

    /// Who queues the visible children with one plain entity in the threaded
    /// search (null: the engine's code, the default).
    void setEntityQueue(VisibleEntityQueue* taker) { entityQueue = taker; }
    VisibleEntityQueue* getEntityQueue() const { return entityQueue; }
    /// True while no child (nor this node) has asked for an update since the
    /// last one: every child's transform is then the one that update left.
    bool nothingAskedSinceUpdate() const
    {
        return !mNeedParentUpdate && !mNeedChildUpdate && mChildrenToUpdate.empty() && !turnPending;
    }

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

    // Updates walk[0, count) as the engine's loop over them does
    // (child->_update(true, parentChanged) one after the other), the quiet
    // ones on all threads; true when it has also merged their bounds into
    // this node's, as _updateBounds would (a walk of the child list only).
    // `listIndex` says where each child of the walk is in the child list
    // (null: the walk is the list; `none`: not known).
    bool updateChildren(Ogre::Node* const* walk, std::size_t count, bool parentChanged, const std::size_t* listIndex);
    // One loop of that over all threads, up to the first child that is not
    // quiet, whose index it returns (count: none).
    std::size_t updateShared(Ogre::Node* const* walk, std::size_t count, bool parentChanged, bool testView,
                             bool merge, const std::size_t* listIndex, bool& notANumber);
    // The children that a turn left to walk, in the order of their
    // addresses, and where each is in the list (as for updateChildren).
    Ogre::Node* const* turnWalk(const std::size_t*& listIndex);
    static const std::size_t none[1];
    // A child a turn left out of the walk, and that has not asked since.
    bool leftOutByTurn(const Ogre::Node* child) const;
    void noteUpdated();

    WorkerPool& pool;
    PathCounters& counters;
    bool threaded = true;

    // What the last turn left for the coming update.
    bool allBeforeTurn = false;
    bool turnPending = false;
    Ogre::Node* const* turnByAddress = nullptr;
    const std::size_t* turnListIndex = nullptr;
    bool childrenRemoved = false;
    std::uint64_t removals = 0;
    std::size_t childrenAtTurn = 0;
    std::vector<const Ogre::Node*> turnNotWalked; // sorted
    std::vector<Ogre::Node*> addressOrder;        // grows, never shrinks

    // Per piece of a shared update: the loop that last checked it.
    std::unique_ptr<std::atomic<std::uint32_t>[]> pieceChecked;
    std::size_t pieceCapacity = 0;
    std::uint32_t loopNumber = 0;
    std::vector<unsigned char> leftOut; // per child of a walk: not to be updated
    std::vector<Ogre::AxisAlignedBox> pieceBounds; // per piece of the update; grows, never shrinks
    std::vector<unsigned char> visible;  // per child, this frame's camera test; grows, never shrinks
    // The camera of the coming update, and what the last test covered: the
    // view, over how many children (0: no answers kept).
    const Ogre::Camera* updateCamera = nullptr;
    View testedView;
    std::size_t testedChildren = 0;
    bool reusedAnswers = false;
    VisibleEntityQueue* entityQueue = nullptr;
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
    PathCounters pathCounters;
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

    /// Turns the node of every entity of `cubes` (those on a node) about its
    /// own Z axis by `angle`, as Node::roll(angle, Node::TS_LOCAL) for each
    /// entry in array order: while the manager runs threaded, the children
    /// of the root on all threads, with what the next update walks and the
    /// order it walks them in kept as under Node::roll; otherwise with
    /// Node::roll. Allocates nothing while the array and the root's children
    /// stay as they are.
    void rollEach(const std::vector<Ogre::Entity*>& cubes, const Ogre::Radian& angle) { turnPass->rollEach(cubes, angle); }

    /// Who queues the visible children of the root with one plain entity
    /// while the search runs threaded (null: the engine's code, the default).
    void setEntityQueue(VisibleEntityQueue* taker) { parallelRoot->setEntityQueue(taker); }
    VisibleEntityQueue* getEntityQueue() const { return parallelRoot->getEntityQueue(); }
    /// True while no child of the root has asked for an update since the last
    /// one (see ParallelRootNode::nothingAskedSinceUpdate).
    bool nothingAskedSinceUpdate() const { return parallelRoot->nothingAskedSinceUpdate(); }

    /// What the threaded path did since the manager was made or reset.
    const PathCounters& counters() const { return pathCounters; }
    void resetCounters() { pathCounters = PathCounters(); }

    /// Registers the type with `root` and makes a manager of it named `name`
    /// with `threads` threads, once a comparison of its results with the
    /// engine's generic scene manager on a small field, turned, updated and
    /// searched, has found them equal bit for bit. Where they differ (an
    /// engine that behaves otherwise than the one this was checked on) it
    /// says so once, in the log and on standard error, and returns null: the
    /// caller then uses the engine's own scene manager.
    static ParallelSceneManager* create(Ogre::Root& root, const Ogre::String& name, unsigned threads);

    /// For tests: makes the next comparisons of create() find a difference.
    static void spoilSelfCheck(bool on);

    /// Bytes of the turned cubes' entities put in huge pages so far (on Linux,
    /// by a thread of its own once a large field is first turned).
    std::size_t entityBytesInHugePages() const { return entityPages.bytesInHugePages(); }
    /// For tests: waits until that thread is done.
    void waitForHugePages() { entityPages.wait(); }

    /// Nodes of this manager made and not yet destroyed.
    std::size_t nodesInBlocks() const { return nodeBlocks.live(); }
    /// Makes room for `nodes` more nodes ahead (NodeBlocks::reserve): where
    /// it lies, so that its pages can be mapped in ahead of the nodes.
    std::vector<std::pair<void*, std::size_t>> reserveNodes(std::size_t nodes) { return nodeBlocks.reserve(nodes); }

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
    HugePages entityPages;
    ParallelRootNode* parallelRoot = nullptr;
    std::unique_ptr<TurnPass> turnPass;
};

}
