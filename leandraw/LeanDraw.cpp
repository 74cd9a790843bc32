#include "LeanDraw.h"

#include "Deprecated.h"

#include <OgreEntity.h>
#include <OgreMesh.h>
#include <OgrePass.h>
#include <OgreRenderSystem.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>
#include <OgreTextureUnitState.h>

#include <typeinfo>

// What this relies on, as OGRE 1.12.10 has it (SceneManager::renderSingleObject,
// _issueRenderOp, SubEntity::getRenderOperation and getWorldTransforms,
// RenderSystem::_setWorldMatrix, GLRenderSystem::applyFixedFunctionParams):
// - for a fixed-function pass, the only render-system state that the engine
//   sets per renderable beyond the pass is the world matrix, normalisation and
//   culling (from the world matrix's scale and its sign), the polygon mode
//   (from the pass, the camera and the renderable's overridable flag) and the
//   lights (a light list equal to the last one sets nothing);
// - a sub-entity's pre- and post-render calls are the Renderable's (nothing),
//   and its render operation is its sub-mesh's at the entity's level of detail,
//   with the sub-mesh's vertex data unless the entity has a skeleton or vertex
//   animation;
// - the scene manager's list of render-object listeners, which hear of every
//   renderable drawn, is its protected member mRenderObjectListeners.
// On any other engine version the lean way is not taken.
#define VANTREL_LEANDRAW_ENGINE (OGRE_VERSION_MAJOR == 1 && OGRE_VERSION_MINOR == 12 && OGRE_VERSION_PATCH == 10)

using namespace Ogre;

namespace vantrel::leandraw
{

namespace
{

const String fixedFunctionGL = "OpenGL Rendering Subsystem";

// The scene manager's render-object listeners, which the engine calls for
// every renderable it draws: while there is one, the engine draws everything.
struct ListenerPeek : SceneManager
{
    static bool hasRenderObjectListeners(const SceneManager& scene)
    {
        return !(scene.*(&ListenerPeek::mRenderObjectListeners)).empty();
    }
};

// A sub-entity whose render operation and world transform are its own node's
// and its sub-mesh's alone; null for any other renderable.
SubEntity* plainSubEntity(Renderable* renderable)
{
    if (typeid(*renderable) != typeid(SubEntity))
        return nullptr;
    auto* sub = static_cast<SubEntity*>(renderable);
    const Entity* entity = sub->getParent();
    if (entity->hasSkeleton() || entity->hasVertexAnimation() || sub->getUseIdentityView() ||
        sub->getUseIdentityProjection())
        return nullptr;
    return sub;
}

bool sameLights(const LightList& a, const LightList& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The first of a run, drawn by the engine: what every other one of the run
// must answer as it does.
struct RunHead
{
    SubEntity* head = nullptr;
    SubMesh* subMesh = nullptr;
    bool scaled = false, mirrored = false, polygonModeOverridable = false;
    RenderOperation operation;

    bool matches(SubEntity& sub, const Matrix4& world) const
    {
        if (sub.getSubMesh() != subMesh || sub.getPolygonModeOverrideable() != polygonModeOverridable)
            return false;
        const Matrix3 linear = world.linear();
        if (linear.hasScale() != scaled || linear.hasNegativeScale() != mirrored)
            return false;
        return sameLights(sub.getLights(), head->getLights());
    }
};

}

LeanDraw::LeanDraw(SceneManager& sceneManager)
    : scene(sceneManager)
    , previous(sceneManager.getQueuedRenderableVisitor())
{
    single.reserve(1);
    scene.setQueuedRenderableVisitor(this);
    scene.addListener(&sceneGone);
}

LeanDraw::~LeanDraw()
{
    if (sceneGone.gone)
        return;
    scene.removeListener(&sceneGone);
    if (scene.getQueuedRenderableVisitor() == this)
        scene.setQueuedRenderableVisitor(previous);
}

bool LeanDraw::available() const
{
#if VANTREL_LEANDRAW_ENGINE
    const RenderSystem* system = scene.getDestinationRenderSystem();
    return system && system->getName() == fixedFunctionGL;
#else
    return false;
#endif
}

bool LeanDraw::passAllows(const Pass& pass) const
{
    if (scene._areRenderStateChangesSuppressed() || !autoLights || scene.getShadowTechnique() != SHADOWTYPE_NONE ||
        scene.getCameraRelativeRendering() || scene.isLateMaterialResolving() || ListenerPeek::hasRenderObjectListeners(scene))
        return false;
    if (pass.isProgrammable() || pass.getIteratePerLight() || pass.getPassIterationCount() != 1 ||
        pass.getIterationDepthBias() != 0 || pass.getLightScissoringEnabled() || pass.getLightClipPlanesEnabled() ||
        pass.getRunOnlyForOneLightType())
        return false;
    for (const TextureUnitState* unit : pass.getTextureUnitStates())
        if (unit->hasViewRelativeTextureCoordinateGeneration())
            return false;
    return true;
}

void LeanDraw::drawByEngine(const Pass* pass, Renderable* renderable)
{
    single.assign(1, renderable);
    SceneMgrQueuedRenderableVisitor::visit(pass, single);
    ++engine;
}

void LeanDraw::visit(const Pass* pass, RenderableList& renderables)
{
    if (!drawsLean() || renderables.size() < 2)
    {
        SceneMgrQueuedRenderableVisitor::visit(pass, renderables);
        engine += renderables.size();
        return;
    }
    RenderSystem& system = *scene.getDestinationRenderSystem();
    RunHead run;
    // Whether the pass, as the engine set it for the first renderable, lets
    // runs be drawn lean; unknown until then.
    bool checked = false, allowed = false;
    Matrix4 world;
    for (Renderable* renderable : renderables)
    {
        SubEntity* sub = run.head ? plainSubEntity(renderable) : nullptr;
        if (sub)
            sub->getWorldTransforms(&world);
        if (sub && run.matches(*sub, world))
        {
            ALLOW_DEPRECATED_BEGIN
            system._setWorldMatrix(world);
            ALLOW_DEPRECATED_END
            system._render(run.operation);
            ++lean;
            continue;
        }
        // The engine's, and perhaps the head of a new run.
        if (!checked)
            mUsedPass = nullptr; // stays so if the scene manager leaves the pass out
        drawByEngine(pass, renderable);
        if (!checked)
            allowed = mUsedPass && passAllows(*mUsedPass);
        checked = true;
        run.head = nullptr;
        SubEntity* head = allowed ? plainSubEntity(renderable) : nullptr;
        if (!head || head->getParent()->getMesh()->getNumLodLevels() != 1)
            continue;
        head->getWorldTransforms(&world);
        const Matrix3 linear = world.linear();
        run.head = head;
        run.subMesh = head->getSubMesh();
        run.scaled = linear.hasScale();
        run.mirrored = linear.hasNegativeScale();
        run.polygonModeOverridable = head->getPolygonModeOverrideable();
        head->getRenderOperation(run.operation);
        run.operation.srcRenderable = head;
    }
}

}
