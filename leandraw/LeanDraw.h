#pragma once

#include "ParallelSceneManager.h"

#include <OgreSceneManager.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace vantrel::leandraw
{

/// A lean way to draw many entities that share one mesh and one material, each
/// its own entity on its own node and drawn by its own draw call, through the
/// engine's own hook for sending queued renderables to the render system.
///
/// The engine draws every renderable of a pass group with the same long
/// sequence: the world transform, the texture settings that depend on the view,
/// normalisation and culling for the transform's scale, the polygon mode, the
/// light list (with its per-light iteration, depth bias, scissoring and clip
/// planes), the render-object listeners, the GPU parameters, the renderable's
/// own pre- and post-render calls and its render operation. For a run of
/// sub-entities of one sub-mesh whose answers to all of these are those of the
/// run's first one, that is the same state every time but for the world
/// matrix. So the first of a run is drawn by the engine, which also sets the
/// pass and binds the run's vertex and index buffers; each following one is
/// drawn with only its modelview matrix (view x world, as the render system
/// computes it) and one bare glDrawElements on those buffers, bound once for
/// the run. At the run's end the GL state is put back as the render system's
/// own draw leaves it (client arrays off, its world matrix set through it) and
/// the draws are counted in its statistics. An operation whose vertex arrays
/// are not all known here is drawn with the render system's _render instead
/// (the world matrix set through the render system, the first one's render
/// operation). Anything else (another kind of renderable, a skeleton, other
/// lights, another scale's sign, a listener, shaders, a pass that iterates) is
/// the engine's to draw, in the queue's order.
///
/// Drawn lean only with the fixed-function OpenGL render system of this engine
/// version (its world matrix is the one per-object state of such a pass), and
/// while enabled; otherwise every renderable goes the engine's way. It relies
/// on the engine internals of OGRE 1.12.10 named in LeanDraw.cpp.
///
/// On a threaded scene manager (parallelscene::ParallelSceneManager) it also
/// keeps the plain cubes out of the engine's render queue while it draws lean:
/// the search hands it each visible child of the root with one plain entity,
/// and it does what the engine's queueing does with it (the entity told of the
/// camera, its visibility, the bounds of what is seen) but for the queue
/// itself: the cubes of one technique and light mask, one after another in the
/// search's order, are queued as one stand-in renderable, which this visitor
/// then draws as the run of those cubes (the first by the engine, the rest
/// bare), in the order the engine would have queued them. That only where the
/// engine's queueing and drawing would treat every one of them alike (one
/// visible sub-entity in the default queue group and priority, one level of
/// detail, an opaque technique, only directional lights so that every cube of
/// a light mask gets the same light list, no shadows, no queue listener);
/// any other object goes the engine's way, and the cubes after it into new
/// stand-ins after it.
///
/// Made on a scene manager, it becomes that scene manager's queued-renderable
/// visitor (and a threaded one's visible-entity queue) until it is destroyed,
/// when what was there before is put back.
class LeanDraw : public Ogre::SceneManager::SceneMgrQueuedRenderableVisitor,
                 private parallelscene::VisibleEntityQueue
{
public:
    explicit LeanDraw(Ogre::SceneManager& sceneManager);
    ~LeanDraw();
    LeanDraw(const LeanDraw&) = delete;
    LeanDraw& operator=(const LeanDraw&) = delete;

    /// Whether this engine and its render system allow the lean way at all.
    bool available() const;
    /// On: runs drawn lean where they can be; off: the engine draws everything.
    void setEnabled(bool on) { enabled = on; }
    bool isEnabled() const { return enabled; }
    /// Whether runs are drawn lean now: enabled and available.
    bool drawsLean() const { return enabled && available(); }

    /// Renderables drawn so far: lean, and by the engine through this visitor.
    std::size_t leanDraws() const { return lean; }
    std::size_t engineDraws() const { return engine; }
    /// Of the lean ones, those drawn with a bare GL draw call (see LeanDraw.cpp).
    std::size_t bareDraws() const { return bare; }
    /// Of the bare draws, those whose modelview matrix was made on the worker
    /// threads at the end of the search.
    std::size_t bareDrawsMadeAhead() const { return madeAhead; }
    /// Of those, the ones drawn on what the search's end made alone, without
    /// their sub-entity being read while drawing.
    std::size_t bareDrawsKnownAhead() const { return knownAhead; }
    /// Of the bare draws, those of a lit pass without specular colour, made
    /// without the render system's specular state (see LeanDraw.cpp).
    std::size_t bareDrawsWithoutSpecular() const { return withoutSpecular; }
    /// Cubes queued in stand-ins so far, and the stand-ins queued.
    std::size_t cubesInStandIns() const { return standInCubes; }
    std::size_t standInsQueued() const { return standInCount; }

    void visit(const Ogre::Pass* pass, Ogre::RenderableList& renderables) override;
    void visit(Ogre::RenderablePass* renderablePass) override;

private:
    // Whether the pass and the scene manager's settings let runs be drawn lean:
    // while drawing, and (passSettingsAllow) as far as can be told before.
    bool passAllows(const Ogre::Pass& pass) const;
    bool passSettingsAllow(const Ogre::Pass& pass) const;
    void drawByEngine(const Ogre::Pass* pass, Ogre::Renderable* renderable);

    // The search's hand-over of the plain cubes in view (VisibleEntityQueue).
    void searchBegins(Ogre::Camera* camera, Ogre::RenderQueue* queue, Ogre::VisibleObjectsBoundsInfo* visibleBounds,
                      bool onlyShadowCasters) override;
    bool take(Ogre::Entity& entity) override;
    void interrupt() override;
    // The modelview matrices of the stand-ins' cubes, made on the workers.
    void searchEnds(parallelscene::WorkerPool& workers) override;
    // The rest of the engine's RenderQueue::processVisibleObject for an
    // entity already told of the camera, the engine's way.
    void queueTheEnginesWay(Ogre::Entity& entity);
    void mergeBounds(Ogre::Entity& entity);
    // Whether a technique's cubes can go into a stand-in (asked once per technique).
    bool techniqueAllows(const Ogre::Technique& technique);

    // Told when the scene manager goes first (destroyed by its owner while
    // this lives on): then there is no visitor to give back. And before
    // every search for visible objects: the stand-ins of the last one are
    // out of the queue from then on.
    struct SceneEvents : Ogre::SceneManager::Listener
    {
        bool gone = false;
        std::size_t* standInsUsed = nullptr;
        void sceneManagerDestroyed(Ogre::SceneManager*) override { gone = true; }
        void preFindVisibleObjects(Ogre::SceneManager*, Ogre::SceneManager::IlluminationRenderStage,
                                   Ogre::Viewport*) override
        {
            *standInsUsed = 0;
        }
    };

    Ogre::SceneManager& scene;
    Ogre::SceneManager::SceneMgrQueuedRenderableVisitor* previous;
    SceneEvents sceneEvents;
    bool enabled = true;
    std::size_t lean = 0, engine = 0, bare = 0, madeAhead = 0, knownAhead = 0, withoutSpecular = 0;
    Ogre::RenderableList single; // one renderable at a time for the engine's visit

    class StandIn;
    parallelscene::ParallelSceneManager* parallel = nullptr;
    parallelscene::VisibleEntityQueue* previousEntityQueue = nullptr;
    std::vector<std::unique_ptr<StandIn>> standIns; // made once, used again every search
    std::size_t standInsUsed = 0;
    std::vector<StandIn*> open; // the stand-ins that cubes of this search still go into
    std::size_t standInCubes = 0, standInCount = 0;
    // The search under way: what it hands over, and whether cubes may be taken.
    Ogre::Camera* searchCamera = nullptr;
    Ogre::RenderQueue* searchQueue = nullptr;
    Ogre::VisibleObjectsBoundsInfo* searchBounds = nullptr;
    bool taking = false;
    // The view the stand-ins' modelview matrices were made with, if they were.
    Ogre::Matrix4 searchView;
    bool searchPrecomputed = false;
    // The last mesh and technique asked about, and the answers.
    const Ogre::Mesh* checkedMesh = nullptr;
    bool meshAllows = false;
    const Ogre::Technique* checkedTechnique = nullptr;
    bool techniqueAllowed = false;
};

}
