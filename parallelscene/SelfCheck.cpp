// The start-up comparison of the threaded scene path with the engine's
// generic scene manager: a small field turned, updated and searched by both,
// every result compared bit for bit.

#include "ParallelSceneManager.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLogManager.h>
#include <OgreRenderQueue.h>
#include <OgreRoot.h>
#include <OgreSubEntity.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrel::parallelscene
{

namespace
{
std::atomic<bool> spoiled{false};

// The field: just big enough that the update and the search share it out
// (more children than a piece of the search holds), small enough to take
// little time.
constexpr int side = 33;

// The transform a node's last update derived, as stored: the public
// accessors would bring a stale one up to date on the spot.
struct Derived : Ogre::Node
{
    static const Ogre::Quaternion& orientation(const Ogre::Node& n) { return n.*(&Derived::mDerivedOrientation); }
    static const Ogre::Vector3& position(const Ogre::Node& n) { return n.*(&Derived::mDerivedPosition); }
    static const Ogre::Vector3& scale(const Ogre::Node& n) { return n.*(&Derived::mDerivedScale); }
};

template <typename T> bool sameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool sameBox(const Ogre::AxisAlignedBox& a, const Ogre::AxisAlignedBox& b)
{
    if (a.isNull() != b.isNull() || a.isInfinite() != b.isInfinite())
        return false;
    return !a.isFinite() || (sameBits(a.getMinimum(), b.getMinimum()) && sameBits(a.getMaximum(), b.getMaximum()));
}

// One scene manager's copy of the field.
struct Sample
{
    Ogre::SceneManager* manager = nullptr;
    Ogre::Camera* camera = nullptr;
    std::vector<Ogre::Entity*> cubes;
    std::vector<Ogre::SceneNode*> nodes;
    std::unordered_map<const Ogre::MovableObject*, int> indexOf;

    explicit Sample(Ogre::SceneManager* sceneManager) : manager(sceneManager)
    {
        camera = manager->createCamera("vantrel/self-check");
        camera->setNearClipDistance(0.1f);
        camera->setFarClipDistance(300);
        camera->setAspectRatio(4.0f / 3.0f);
        // Part of the field in view, part out of it. A camera without a node
        // (deprecated by the engine, as the demo's is) lets the update test
        // the view.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
        camera->setPosition(-2, 4, -2);
        camera->lookAt(Ogre::Vector3(6, 0, 18));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        Ogre::SceneNode* root = manager->getRootSceneNode();
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
            {
                Ogre::Entity* cube = manager->createEntity(Ogre::SceneManager::PT_CUBE);
                Ogre::SceneNode* node = root->createChildSceneNode(Ogre::Vector3(i * 0.5f, 0, j * 0.5f));
                node->setScale(0.002f, 0.002f, 0.002f);
                node->attachObject(cube);
                indexOf[cube] = int(cubes.size());
                cubes.push_back(cube);
                nodes.push_back(node);
            }
    }
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;
    ~Sample()
    {
        for (std::size_t i = 0; i < nodes.size(); ++i)
        {
            nodes[i]->detachObject(cubes[i]);
            manager->destroyEntity(cubes[i]);
            manager->destroySceneNode(nodes[i]);
        }
        manager->destroyCamera(camera);
    }

    // The cubes the search puts into the render queue, in its order.
    std::vector<int> search()
    {
        struct Record : Ogre::RenderQueue::RenderableListener
        {
            Sample* sample = nullptr;
            std::vector<int> queued;
            bool renderableQueued(Ogre::Renderable* renderable, Ogre::uint8, Ogre::ushort, Ogre::Technique**,
                                  Ogre::RenderQueue*) override
            {
                const auto* sub = dynamic_cast<Ogre::SubEntity*>(renderable);
                const auto found = sub ? sample->indexOf.find(sub->getParent()) : sample->indexOf.end();
                queued.push_back(found == sample->indexOf.end() ? -1 : found->second);
                return true;
            }
        } record;
        record.sample = this;
        Ogre::RenderQueue* queue = manager->getRenderQueue();
        queue->clear();
        queue->setRenderableListener(&record);
        Ogre::VisibleObjectsBoundsInfo bounds;
        bounds.reset();
        manager->_findVisibleObjects(camera, &bounds, false);
        queue->setRenderableListener(nullptr);
        queue->clear();
        return record.queued;
    }
};

// The first difference between the two copies, in words; empty if none.
std::string difference(const Sample& ours, const Sample& engine)
{
    for (std::size_t i = 0; i < ours.nodes.size(); ++i)
    {
        const Ogre::SceneNode& a = *ours.nodes[i];
        const Ogre::SceneNode& b = *engine.nodes[i];
        const std::string which = "cube " + std::to_string(i) + ": ";
        if (!sameBits(a.getOrientation(), b.getOrientation()) ||
            !sameBits(Derived::orientation(a), Derived::orientation(b)))
            return which + "orientation";
        if (!sameBits(Derived::position(a), Derived::position(b)) || !sameBits(Derived::scale(a), Derived::scale(b)))
            return which + "derived position or scale";
        if (!sameBox(a._getWorldAABB(), b._getWorldAABB()))
            return which + "node's world bounds";
        if (!sameBox(ours.cubes[i]->getWorldBoundingBox(false), engine.cubes[i]->getWorldBoundingBox(false)))
            return which + "entity's world bounds";
    }
    if (!sameBox(ours.manager->getRootSceneNode()->_getWorldAABB(), engine.manager->getRootSceneNode()->_getWorldAABB()))
        return "the root's world bounds";
    return "";
}

// Turns, updates and searches both copies, twice, and compares them.
std::string compareWithEngine(ParallelSceneManager& manager, Ogre::Root& root)
{
    Ogre::SceneManager* generic = root.createSceneManager(Ogre::DefaultSceneManagerFactory::FACTORY_TYPE_NAME,
                                                          "vantrel/self-check");
    std::string fault;
    const std::size_t nodesBefore = manager.nodesInBlocks();
    {
        Sample ours(&manager), engine(generic);
        for (int step = 0; step < 2 && fault.empty(); ++step)
        {
            const Ogre::Radian angle(step == 0 ? 0.25f : 0.5f);
            manager.rollEach(ours.cubes, angle);
            for (Ogre::Entity* cube : engine.cubes)
                cube->getParentSceneNode()->roll(angle, Ogre::Node::TS_LOCAL);
            if (step == 1)
                for (Sample* sample : {&ours, &engine})
                    sample->nodes[side + 3]->setPosition(3, 1, 2);
            if (spoiled.load())
                ours.nodes[7]->roll(Ogre::Radian(1e-3f));
            manager._updateSceneGraph(ours.camera);
            generic->_updateSceneGraph(engine.camera);
            fault = difference(ours, engine);
            if (fault.empty() && ours.search() != engine.search())
                fault = "the objects found in view";
        }
    }
    root.destroySceneManager(generic);
    // The engine gave every node back through the node class's own delete.
    if (fault.empty() && manager.nodesInBlocks() != nodesBefore)
        fault = "nodes destroyed by the engine were not given back to their blocks";
    return fault;
}
}

void ParallelSceneManager::spoilSelfCheck(bool on)
{
    spoiled.store(on);
}

ParallelSceneManager* ParallelSceneManager::create(Ogre::Root& root, const Ogre::String& name, unsigned threads)
{
    registerWith(root);
    auto* manager = static_cast<ParallelSceneManager*>(root.createSceneManager(typeName, name));
    manager->setThreads(threads);
    // With one thread the manager runs the engine's own code alone.
    const std::string fault = manager->runsThreaded() ? compareWithEngine(*manager, root) : "";
    manager->resetCounters();
    // The comparison's updates leave the root with nothing to update, so
    // that every node made next would ask it for an update of its own (a set
    // of 62,500 children for the field, searched and cleared again by the
    // first frame). A new root, as the engine makes it, updates all its
    // children; so does this one again.
    manager->getRootSceneNode()->needUpdate();
    if (fault.empty())
        return manager;
    root.destroySceneManager(manager);
    const std::string message = "The threaded scene path does not give this engine's results (" + fault +
                                "); using the engine's generic scene manager instead";
    Ogre::LogManager::getSingleton().logError(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    return nullptr;
}

}
