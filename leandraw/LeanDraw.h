#pragma once

#include <OgreSceneManager.h>

#include <cstddef>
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
/// Made on a scene manager, it becomes that scene manager's queued-renderable
/// visitor until it is destroyed, when the visitor there before is put back.
class LeanDraw : public Ogre::SceneManager::SceneMgrQueuedRenderableVisitor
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

    void visit(const Ogre::Pass* pass, Ogre::RenderableList& renderables);

private:
    // Whether the pass and the scene manager's settings let runs be drawn lean.
    bool passAllows(const Ogre::Pass& pass) const;
    void drawByEngine(const Ogre::Pass* pass, Ogre::Renderable* renderable);

    // Told when the scene manager goes first (destroyed by its owner while
    // this lives on): then there is no visitor to give back.
    struct SceneGone : Ogre::SceneManager::Listener
    {
        bool gone = false;
        void sceneManagerDestroyed(Ogre::SceneManager*) override { gone = true; }
    };

    Ogre::SceneManager& scene;
    Ogre::SceneManager::SceneMgrQueuedRenderableVisitor* previous;
    SceneGone sceneGone;
    bool enabled = true;
    std::size_t lean = 0, engine = 0, bare = 0;
    Ogre::RenderableList single; // one renderable at a time for the engine's visit
};

}
