#include "LeanDraw.h"

#include "Deprecated.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreMaterial.h>
#include <OgreRenderQueue.h>
#include <OgreTechnique.h>
#include <OgreGpuProgramParams.h>
#include <OgreHardwareIndexBuffer.h>
#include <OgreHardwareVertexBuffer.h>
#include <OgreMesh.h>
#include <OgrePass.h>
#include <OgreRenderSystem.h>
#include <OgreSubEntity.h>
#include <OgreSubMesh.h>
#include <OgreTextureUnitState.h>

#include <cstring>
#include <typeinfo>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif
#include <GL/gl.h>
// GL 1.2 and 1.4 names that a GL 1.1 header (Windows') lacks.
#ifndef GL_LIGHT_MODEL_COLOR_CONTROL
#define GL_LIGHT_MODEL_COLOR_CONTROL 0x81F8
#define GL_SINGLE_COLOR 0x81F9
#endif
#ifndef GL_COLOR_SUM
#define GL_COLOR_SUM 0x8458
#endif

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
//   renderable drawn, is its protected member mRenderObjectListeners;
// - GLRenderSystem::_render binds each vertex element of the operation
//   (bindVertexElementToGpu: the buffer through its state cache, the
//   fixed-function pointer, the client state enabled: position, normal,
//   diffuse colour, the texture coordinates of every texture unit below the
//   pass's count that uses the element's set, secondary colour if the driver
//   has it; nothing for other semantics without a vertex program), binds the
//   index buffer through its state cache, draws, and then disables the
//   client states again, leaving the buffers bound, the pointers set and the
//   client texture unit 0 active; it counts the draw in the render system's
//   protected mBatchCount, mFaceCount and mVertexCount;
// - GLRenderSystem loads view x world as the modelview (setWorldMatrix, from
//   the fixed-function parameters' world and view matrices, which the
//   render system keeps in its protected mFixedFunctionParams);
// - RenderQueue::processVisibleObject tells the object of the camera, and if
//   it is then visible, has it queue itself and merges its bounds into the
//   visible bounds; Entity::_updateRenderQueue makes the entity anew when its
//   mesh's state count is not its protected mMeshStateCount, and queues each
//   visible sub-entity with the first of the sub-entity's, the entity's
//   (protected mRenderQueuePriority) and the queue's group and priority;
//   RenderQueue::addRenderable touches the material, asks the renderable for
//   its technique and hands it to the group, where an opaque technique's
//   passes go among the solids, drawn grouped by pass in the queue's order;
// - SceneManager::renderSingleObject draws a renderable whose polygon mode
//   may be overridden in the lesser of its pass's and the camera in
//   progress's (protected mCameraInProgress) modes, any other in its pass's;
// - the GL render system sets the light model's colour control, the colour
//   sum and the material's shininess only when they change from what it set
//   (its state cache, read back with glGet and restored to that here);
// - SceneManager::_populateLightList gives every object the lights that
//   reach the view and pass its light mask, directional ones at distance 0,
//   in a stable sort: all of them in the list's order when all are
//   directional.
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
    // The camera whose view is being drawn (SceneManager::renderSingleObject
    // reads its polygon mode for a renderable whose mode it may override).
    static const Camera* cameraInProgress(const SceneManager& scene)
    {
        return scene.*(&ListenerPeek::mCameraInProgress);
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

// The render system's protected members that a bare draw reads and keeps true.
struct SystemPeek : RenderSystem
{
    static void countDraws(RenderSystem& system, size_t draws, size_t facesEach, size_t verticesEach)
    {
        system.*(&SystemPeek::mBatchCount) += draws;
        system.*(&SystemPeek::mFaceCount) += draws * facesEach;
        system.*(&SystemPeek::mVertexCount) += draws * verticesEach;
    }
    // The view matrix as the render system last applied it: the one it
    // multiplies every world matrix by.
    static bool viewMatrix(const RenderSystem& system, Matrix4& view)
    {
        const GpuProgramParametersPtr& params = system.*(&SystemPeek::mFixedFunctionParams);
        if (!params)
            return false;
        for (const GpuProgramParameters::AutoConstantEntry& entry : params->getAutoConstants())
            if (entry.paramType == GpuProgramParameters::ACT_VIEW_MATRIX)
            {
                view = Matrix4(params->getFloatPointer(entry.physicalIndex));
                return true;
            }
        return false;
    }
};

// What the engine's queueing of an entity reads that it keeps to itself.
struct EntityPeek : Entity
{
    // The mesh's state when the entity was made from it: another means the
    // mesh was loaded again and the engine makes the entity anew as it queues it.
    static size_t meshStateCount(const Entity& entity) { return entity.*(&EntityPeek::mMeshStateCount); }
    static ushort queuePriority(const Entity& entity) { return entity.*(&EntityPeek::mRenderQueuePriority); }
};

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
    const void* group = nullptr; // the stand-in the head came from, if any
    SubMesh* subMesh = nullptr;
    bool scaled = false, mirrored = false, polygonModeOverridable = false;
    RenderOperation operation;

    // `scaledToo` and `mirroredToo`: what the sub-entity's world matrix says.
    // `group`: the stand-in `sub` came from (null: none). The cubes of one
    // stand-in have the same light list (see LeanDraw::take).
    bool matches(SubEntity& sub, bool scaledToo, bool mirroredToo, const void* fromGroup) const
    {
        if (sub.getSubMesh() != subMesh || sub.getPolygonModeOverrideable() != polygonModeOverridable)
            return false;
        if (scaledToo != scaled || mirroredToo != mirrored)
            return false;
        return (fromGroup && fromGroup == group) || sameLights(sub.getLights(), head->getLights());
    }
};

}

// The GL calls that draw the rest of a run once the engine has drawn its
// first: the client states that GLRenderSystem::_render enabled for the run's
// operation enabled again (its buffers are still bound and its pointers still
// set), then per renderable the modelview loaded and one glDrawElements, and at
// the end the client states disabled and the world matrix set through the
// engine, so that its state cache and the matrix it believes loaded stay true.
// Only GL 1.1 calls, which every OpenGL library exports.
//
// A lit pass without specular colour adds nothing to the picture through the
// specular term, yet the render system always lights with a separate specular
// colour and the colour sum on: the driver then computes, interpolates and
// adds a secondary colour of zero for every vertex and pixel (on Mesa's
// software renderer about a fifth of a frame of 62,500 cubes). For such a
// pass the bare draws are made with one colour and the sum off, and with the
// shininess at 0 (which only the specular term reads); the lit colour, and so
// the picture, is the same to the bit, and all three are put back as they
// were at the run's end.
class BareRun
{
public:
    // Whether the run's operation, just drawn by the engine with this pass,
    // can be drawn bare, and all that takes. An operation whose enabled
    // arrays are not known for sure here (secondary colour, which depends on
    // the driver; texture coordinates of a unit other than the first;
    // instancing) is left to the render system's _render.
    bool prepare(const RenderOperation& op, const Pass& pass, const RenderSystem& system)
    {
        ready = false;
        stateCount = 0;
        draws = 0;
        const ColourValue& specular = pass.getSpecular();
        withoutSpecular = pass.getLightingEnabled() && specular.r == 0 && specular.g == 0 && specular.b == 0 &&
                          !(pass.getVertexColourTracking() & TVC_SPECULAR);
        if (!op.useIndexes || !op.indexData || !op.indexData->indexBuffer || !op.vertexData ||
            op.numberOfInstances != 1 || op.vertexData->vertexBufferBinding->hasInstanceData() ||
            system.getGlobalInstanceVertexBuffer() || system.getGlobalInstanceVertexBufferVertexDeclaration() ||
            !SystemPeek::viewMatrix(system, view))
            return false;
        switch (op.operationType)
        {
        case RenderOperation::OT_POINT_LIST: mode = GL_POINTS; break;
        case RenderOperation::OT_LINE_LIST: mode = GL_LINES; break;
        case RenderOperation::OT_LINE_STRIP: mode = GL_LINE_STRIP; break;
        case RenderOperation::OT_TRIANGLE_LIST: mode = GL_TRIANGLES; break;
        case RenderOperation::OT_TRIANGLE_STRIP: mode = GL_TRIANGLE_STRIP; break;
        case RenderOperation::OT_TRIANGLE_FAN: mode = GL_TRIANGLE_FAN; break;
        default: return false;
        }
        const VertexBufferBinding& binding = *op.vertexData->vertexBufferBinding;
        const Pass::TextureUnitStates& units = pass.getTextureUnitStates();
        for (const VertexElement& element : op.vertexData->vertexDeclaration->getElements())
        {
            if (!binding.isBufferBound(element.getSource()))
                continue;
            switch (element.getSemantic())
            {
            case VES_POSITION: addState(GL_VERTEX_ARRAY); break;
            case VES_NORMAL: addState(GL_NORMAL_ARRAY); break;
            case VES_DIFFUSE: addState(GL_COLOR_ARRAY); break;
            case VES_SPECULAR: return false;
            case VES_TEXTURE_COORDINATES:
                for (size_t unit = 0; unit < units.size(); ++unit)
                    if (units[unit]->getTextureCoordSet() == element.getIndex())
                    {
                        if (unit != 0)
                            return false;
                        addState(GL_TEXTURE_COORD_ARRAY);
                    }
                break;
            default: break; // not bound without a vertex program
            }
        }
        const IndexData& indexData = *op.indexData;
        indexCount = static_cast<GLsizei>(indexData.indexCount);
        indexType = indexData.indexBuffer->getType() == HardwareIndexBuffer::IT_16BIT ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
        indices = reinterpret_cast<const GLvoid*>(indexData.indexStart * indexData.indexBuffer->getIndexSize());
        // Counted as RenderSystem::_render counts a draw of one iteration.
        switch (op.operationType)
        {
        case RenderOperation::OT_TRIANGLE_LIST: facesEach = indexData.indexCount / 3; break;
        case RenderOperation::OT_TRIANGLE_STRIP:
        case RenderOperation::OT_TRIANGLE_FAN: facesEach = indexData.indexCount - 2; break;
        default: facesEach = 0; break;
        }
        verticesEach = op.vertexData->vertexCount;
        ready = true;
        return true;
    }

    bool isReady() const { return ready; }

    // One renderable of the run, with its world matrix: the modelview that
    // GLRenderSystem::setWorldMatrix would load (the same float products)
    // and the draw call.
    void draw(const Matrix4& world) { drawWith((view * world).transpose()); }
    // The same with that modelview made already (transposed, as GL takes it),
    // with this run's view.
    void drawWith(const Matrix4& modelview)
    {
        if (draws == 0)
        {
            glMatrixMode(GL_MODELVIEW);
            for (int i = 0; i < stateCount; ++i)
                glEnableClientState(states[i]);
            if (withoutSpecular)
                dropSpecular();
        }
        glLoadMatrixf(modelview[0]);
        glDrawElements(mode, indexCount, indexType, indices);
        ++draws;
    }
    const Matrix4& runView() const { return view; }
    // Of the bare draws finished, those made without the specular state.
    size_t drawsWithoutSpecular = 0;

    // The run over: the client states as _render leaves them, the world
    // matrix of the last one drawn set through the render system, the draws
    // counted in its statistics. The number of bare draws made.
    size_t finish(RenderSystem& system, const Renderable* last)
    {
        ready = false;
        if (draws == 0)
            return 0;
        for (int i = 0; i < stateCount; ++i)
            glDisableClientState(states[i]);
        if (specularDropped)
        {
            restoreSpecular();
            drawsWithoutSpecular += draws;
        }
        Matrix4 lastWorld;
        last->getWorldTransforms(&lastWorld);
        ALLOW_DEPRECATED_BEGIN
        system._setWorldMatrix(lastWorld);
        ALLOW_DEPRECATED_END
        SystemPeek::countDraws(system, draws, facesEach, verticesEach);
        const size_t made = draws;
        draws = 0;
        return made;
    }

private:
    void dropSpecular()
    {
        glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &colourControl);
        colourSum = glIsEnabled(GL_COLOR_SUM);
        glGetMaterialfv(GL_FRONT, GL_SHININESS, &shininess[0]);
        glGetMaterialfv(GL_BACK, GL_SHININESS, &shininess[1]);
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
        glDisable(GL_COLOR_SUM);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
        specularDropped = true;
    }
    void restoreSpecular()
    {
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, colourControl);
        if (colourSum)
            glEnable(GL_COLOR_SUM);
        glMaterialf(GL_FRONT, GL_SHININESS, shininess[0]);
        glMaterialf(GL_BACK, GL_SHININESS, shininess[1]);
        specularDropped = false;
    }

    void addState(GLenum state)
    {
        for (int i = 0; i < stateCount; ++i)
            if (states[i] == state)
                return;
        states[stateCount++] = state;
    }

    bool ready = false;
    bool withoutSpecular = false, specularDropped = false;
    GLint colourControl = 0;
    GLboolean colourSum = GL_FALSE;
    GLfloat shininess[2] = {};
    GLenum states[4] = {};
    int stateCount = 0;
    GLenum mode = GL_TRIANGLES, indexType = GL_UNSIGNED_SHORT;
    GLsizei indexCount = 0;
    const GLvoid* indices = nullptr;
    size_t facesEach = 0, verticesEach = 0, draws = 0;
    Matrix4 view = Matrix4::IDENTITY;
};

/// One renderable in the render queue for a run of cubes that the search
/// handed over (see LeanDraw::take): the cubes' sub-entities in the search's
/// order. Drawn by the visitor as those cubes; to anything else that asks, it
/// answers as its first cube.
class LeanDraw::StandIn : public Renderable
{
public:
    Technique* technique = nullptr;
    uint32 lightMask = 0;
    std::vector<SubEntity*> cubes; // never empty while queued
    // Per cube, when made at the search's end: view x world, transposed, and
    // whether its world matrix scales (1) and mirrors (2) and whether its
    // sub-mesh is the first cube's (4, `sameSubMesh`).
    std::vector<Matrix4> modelviews;
    std::vector<unsigned char> shapes;
    static constexpr unsigned char sameSubMesh = 4;
    const SubMesh* firstSubMesh = nullptr;

    const MaterialPtr& getMaterial() const override { return cubes.front()->getMaterial(); }
    Technique* getTechnique() const override { return technique; }
    void getRenderOperation(RenderOperation& op) override { cubes.front()->getRenderOperation(op); }
    void getWorldTransforms(Matrix4* xform) const override { cubes.front()->getWorldTransforms(xform); }
    Real getSquaredViewDepth(const Camera* camera) const override { return cubes.front()->getSquaredViewDepth(camera); }
    const LightList& getLights() const override { return cubes.front()->getLights(); }
};

LeanDraw::LeanDraw(SceneManager& sceneManager)
    : scene(sceneManager)
    , previous(sceneManager.getQueuedRenderableVisitor())
    , parallel(dynamic_cast<parallelscene::ParallelSceneManager*>(&sceneManager))
{
    single.reserve(1);
    sceneEvents.standInsUsed = &standInsUsed;
    scene.setQueuedRenderableVisitor(this);
    scene.addListener(&sceneEvents);
    if (parallel)
    {
        previousEntityQueue = parallel->getEntityQueue();
        parallel->setEntityQueue(this);
    }
}

LeanDraw::~LeanDraw()
{
    if (sceneEvents.gone)
        return;
    scene.removeListener(&sceneEvents);
    if (scene.getQueuedRenderableVisitor() == this)
        scene.setQueuedRenderableVisitor(previous);
    if (parallel && parallel->getEntityQueue() == this)
        parallel->setEntityQueue(previousEntityQueue);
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
    // The scene manager sets autoLights before every drawing of a queue.
    return autoLights && passSettingsAllow(pass);
}

bool LeanDraw::passSettingsAllow(const Pass& pass) const
{
    if (scene._areRenderStateChangesSuppressed() || scene.getShadowTechnique() != SHADOWTYPE_NONE ||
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

void LeanDraw::searchBegins(Camera* camera, RenderQueue* queue, VisibleObjectsBoundsInfo* visibleBounds,
                            bool onlyShadowCasters)
{
    standInsUsed = 0;
    open.clear();
    searchCamera = camera;
    searchQueue = queue;
    searchBounds = visibleBounds;
    checkedMesh = nullptr;
    checkedTechnique = nullptr;
    // Every cube of one light mask gets the same light list when every light
    // that reaches the view is directional: all of them, in the frustum
    // list's order (SceneManager::_populateLightList, its sort stable and
    // every distance 0).
    bool directional = true;
    for (const Light* light : scene._getLightsAffectingFrustum())
        directional = directional && light->getType() == Light::LT_DIRECTIONAL;
    taking = directional && drawsLean() && scene.getQueuedRenderableVisitor() == this && !onlyShadowCasters &&
             scene.getShadowTechnique() == SHADOWTYPE_NONE && !queue->getRenderableListener();
}

bool LeanDraw::techniqueAllows(const Technique& technique)
{
    if (&technique == checkedTechnique)
        return techniqueAllowed;
    checkedTechnique = &technique;
    // Opaque: queued among the solids, drawn grouped by pass in the queue's
    // order; and every pass one that the visitor draws lean (as far as can
    // be told before the drawing: the visitor asks again then).
    techniqueAllowed = !technique.isTransparent() && !technique.isTransparentSortingForced();
    for (const Pass* pass : technique.getPasses())
        techniqueAllowed = techniqueAllowed && passSettingsAllow(*pass);
    return techniqueAllowed;
}

bool LeanDraw::take(Entity& entity)
{
    if (!taking)
        return false;
    // What the engine's queueing of the entity (Entity::_updateRenderQueue,
    // RenderQueue::addRenderable) would decide alike for every such cube: one
    // level of detail, no vertex animation, one sub-entity, the default
    // queue group and priority, no new mesh state.
    const Mesh* mesh = entity.getMesh().get();
    if (mesh != checkedMesh)
    {
        checkedMesh = mesh;
        meshAllows = mesh->getNumLodLevels() == 1 && !mesh->hasVertexAnimation() && mesh->getNumSubMeshes() == 1;
    }
    if (!meshAllows || !entity.isInitialised() || EntityPeek::meshStateCount(entity) != mesh->getStateCount() ||
        entity.getNumSubEntities() != 1 || entity.getRenderQueueGroup() != searchQueue->getDefaultQueueGroup() ||
        EntityPeek::queuePriority(entity) != searchQueue->getDefaultRenderablePriority())
        return false;
    SubEntity* sub = entity.getSubEntity(0);
    if (sub->isRenderQueueGroupSet() || sub->isRenderQueuePrioritySet() || sub->getUseIdentityView() ||
        sub->getUseIdentityProjection())
        return false;

    // RenderQueue::processVisibleObject's steps, with the queueing of the
    // sub-entity into a stand-in.
    entity._notifyCurrentCamera(searchCamera);
    if (!entity.isVisible())
        return true;
    if (sub->isVisible())
    {
        Technique* technique = sub->getMaterial() ? sub->getTechnique() : nullptr;
        if (!technique || !techniqueAllows(*technique))
        {
            queueTheEnginesWay(entity);
            return true;
        }
        const uint32 lightMask = entity.getLightMask();
        StandIn* standIn = nullptr;
        for (StandIn* candidate : open)
            if (candidate->technique == technique && candidate->lightMask == lightMask)
                standIn = candidate;
        if (standIn)
            standIn->cubes.push_back(sub);
        else
        {
            // Stand-ins are made only when a search needs more than any before.
            if (standInsUsed == standIns.size())
                standIns.push_back(std::make_unique<StandIn>());
            standIn = standIns[standInsUsed++].get();
            standIn->technique = technique;
            standIn->lightMask = lightMask;
            standIn->cubes.clear();
            standIn->cubes.push_back(sub);
            searchQueue->addRenderable(standIn); // the default group and priority, as the cube's own
            open.push_back(standIn);
            ++standInCount;
        }
        ++standInCubes;
    }
    mergeBounds(entity);
    return true;
}

void LeanDraw::interrupt()
{
    open.clear();
}

void LeanDraw::searchEnds(parallelscene::WorkerPool& workers)
{
    interrupt();
    searchPrecomputed = false;
    // Each cube's modelview, and the signs the visitor checks, are made here
    // on all threads. They hold while nothing under the root asks for an
    // update (a cube that moves asks its parent, the root) and the render
    // system's view is this one; the visitor checks both before it uses them.
    if (!taking || standInsUsed == 0 || !parallel || !parallel->nothingAskedSinceUpdate())
        return;
    searchView = Matrix4(searchCamera->getViewMatrix(true));
    for (size_t k = 0; k < standInsUsed; ++k)
    {
        StandIn& standIn = *standIns[k];
        const size_t count = standIn.cubes.size();
        standIn.modelviews.resize(count);
        standIn.shapes.resize(count);
        SubEntity* const* cubes = standIn.cubes.data();
        Matrix4* modelviews = standIn.modelviews.data();
        unsigned char* shapes = standIn.shapes.data();
        const Matrix4& view = searchView;
        const SubMesh* first = standIn.firstSubMesh = cubes[0]->getSubMesh();
        auto body = [cubes, modelviews, shapes, &view, first](size_t begin, size_t end) {
            Matrix4 world;
            for (size_t i = begin; i < end; ++i)
            {
                cubes[i]->getWorldTransforms(&world);
                modelviews[i] = (view * world).transpose();
                const Matrix3 linear = world.linear();
                shapes[i] = static_cast<unsigned char>((linear.hasScale() ? 1 : 0) | (linear.hasNegativeScale() ? 2 : 0) |
                                                       (cubes[i]->getSubMesh() == first ? StandIn::sameSubMesh : 0));
            }
        };
        workers.forEach(count, 1024, body);
    }
    searchPrecomputed = true;
}

void LeanDraw::queueTheEnginesWay(Entity& entity)
{
    interrupt();
    entity._updateRenderQueue(searchQueue);
    mergeBounds(entity);
}

void LeanDraw::mergeBounds(Entity& entity)
{
    if (!searchBounds)
        return;
    const bool receiveShadows =
        searchQueue->getQueueGroup(entity.getRenderQueueGroup())->getShadowsEnabled() && entity.getReceivesShadows();
    searchBounds->merge(entity.getWorldBoundingBox(true), entity.getWorldBoundingSphere(true), searchCamera,
                        receiveShadows);
}

void LeanDraw::visit(RenderablePass* renderablePass)
{
    // A stand-in in a list sorted by depth (not queued so, but drawn right
    // if it is): each of its cubes the engine's way.
    if (standInsUsed != 0 && typeid(*renderablePass->renderable) == typeid(StandIn))
    {
        for (SubEntity* cube : static_cast<StandIn*>(renderablePass->renderable)->cubes)
        {
            RenderablePass one(cube, renderablePass->pass);
            SceneMgrQueuedRenderableVisitor::visit(&one);
            ++engine;
        }
        return;
    }
    SceneMgrQueuedRenderableVisitor::visit(renderablePass);
}

void LeanDraw::drawByEngine(const Pass* pass, Renderable* renderable)
{
    single.assign(1, renderable);
    SceneMgrQueuedRenderableVisitor::visit(pass, single);
    ++engine;
}

void LeanDraw::visit(const Pass* pass, RenderableList& renderables)
{
    // Stand-ins were queued in this frame's search: they are drawn as their
    // cubes whether lean or not.
    const bool standInsQueued = standInsUsed != 0;
    const bool leanNow = drawsLean();
    if (!standInsQueued && (!leanNow || renderables.size() < 2))
    {
        SceneMgrQueuedRenderableVisitor::visit(pass, renderables);
        engine += renderables.size();
        return;
    }
    RenderSystem& system = *scene.getDestinationRenderSystem();
    RunHead run;
    BareRun bareRun;
    // Whether the pass, as the engine set it for the first renderable, lets
    // runs be drawn lean; unknown until then.
    bool checked = false, allowed = false;
    // Whether the stand-ins' modelview matrices made at the search's end still
    // hold: nothing moved since; and (for each run) the render system's view
    // is theirs.
    const bool madeHold = standInsQueued && searchPrecomputed && parallel && parallel->nothingAskedSinceUpdate();
    bool runMadeHold = false;
    // With the camera's polygon mode solid, the engine draws every renderable
    // in its pass's mode, whether its own mode may be overridden or not.
    const Camera* camera = ListenerPeek::cameraInProgress(scene);
    const bool polygonModeIsThePass = camera && camera->getPolygonMode() == PM_SOLID;
    Matrix4 world;
    const Renderable* lastBare = nullptr;
    // One renderable of the list, or cube `index` of a stand-in (`group`).
    auto draw = [&](Renderable* renderable, const StandIn* group, size_t index) {
        SubEntity* sub = !run.head ? nullptr : group ? static_cast<SubEntity*>(renderable) : plainSubEntity(renderable);
        const bool made = sub && group && runMadeHold && bareRun.isReady();
        bool scaled = false, mirrored = false;
        // A cube whose answers were all made at the search's end: the run's
        // own stand-in, its sub-mesh the run's, and nothing else of it that
        // the engine would read for this drawing. It is then drawn without
        // its sub-entity being read on this thread.
        bool knownAlike = false;
        if (made)
        {
            const unsigned char shape = group->shapes[index];
            scaled = (shape & 1) != 0;
            mirrored = (shape & 2) != 0;
            knownAlike = polygonModeIsThePass && (shape & StandIn::sameSubMesh) && run.group == group &&
                         run.subMesh == group->firstSubMesh && scaled == run.scaled && mirrored == run.mirrored;
        }
        else if (sub)
        {
            sub->getWorldTransforms(&world);
            const Matrix3 linear = world.linear();
            scaled = linear.hasScale();
            mirrored = linear.hasNegativeScale();
        }
        if (knownAlike || (sub && run.matches(*sub, scaled, mirrored, group)))
        {
            if (made)
            {
                bareRun.drawWith(group->modelviews[index]);
                ++madeAhead;
                knownAhead += knownAlike ? 1 : 0;
            }
            else if (bareRun.isReady())
                bareRun.draw(world);
            else
            {
                ALLOW_DEPRECATED_BEGIN
                system._setWorldMatrix(world);
                ALLOW_DEPRECATED_END
                system._render(run.operation);
            }
            if (bareRun.isReady())
                lastBare = sub;
            ++lean;
            return;
        }
        bare += bareRun.finish(system, lastBare);
        // The engine's, and perhaps the head of a new run.
        if (!checked)
            mUsedPass = nullptr; // stays so if the scene manager leaves the pass out
        drawByEngine(pass, renderable);
        if (!checked)
            allowed = leanNow && mUsedPass && passAllows(*mUsedPass);
        checked = true;
        run.head = nullptr;
        runMadeHold = false;
        SubEntity* head = !allowed ? nullptr : group ? static_cast<SubEntity*>(renderable) : plainSubEntity(renderable);
        if (!head || head->getParent()->getMesh()->getNumLodLevels() != 1)
            return;
        head->getWorldTransforms(&world);
        const Matrix3 linear = world.linear();
        run.head = head;
        run.group = group;
        run.subMesh = head->getSubMesh();
        run.scaled = linear.hasScale();
        run.mirrored = linear.hasNegativeScale();
        run.polygonModeOverridable = head->getPolygonModeOverrideable();
        head->getRenderOperation(run.operation);
        run.operation.srcRenderable = head;
        runMadeHold = bareRun.prepare(run.operation, *mUsedPass, system) && madeHold &&
                      std::memcmp(&bareRun.runView(), &searchView, sizeof searchView) == 0;
    };
    for (Renderable* renderable : renderables)
    {
        if (standInsQueued && typeid(*renderable) == typeid(StandIn))
        {
            const auto* standIn = static_cast<const StandIn*>(renderable);
            for (size_t i = 0; i < standIn->cubes.size(); ++i)
                draw(standIn->cubes[i], standIn, i);
        }
        else
            draw(renderable, nullptr, 0);
    }
    bare += bareRun.finish(system, lastBare);
    withoutSpecular += bareRun.drawsWithoutSpecular;
}

}
