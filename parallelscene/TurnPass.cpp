#include "TurnPass.h"

#include "CubeNode.h"
#include "HugePages.h"
#include "Padded.h"
#include "ParallelSceneManager.h"
#include "WorkerPool.h"

#include <OgreEntity.h>
#include <OgreSceneNode.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

namespace vantrel::parallelscene
{

namespace
{
// The pass is bound by memory, not by arithmetic: each cube's node sits in
// cache lines of its own. So it asks for them a few cubes before it needs them.
constexpr std::size_t lookAhead = 8;

// Cubes per piece when the turns are shared out among threads.
constexpr std::size_t turnGrain = 256;

// What one piece of the pass did.
struct PieceResult
{
    std::size_t turned = 0;
    bool left = false;        // some entry was not turned (another node now, or none planned)
    bool askedBefore = false; // some turned node had asked its parent for an update already
};

// Turns the cubes of [begin, end) whose node is the plan's for that entry.
//
// A node made by the threaded scene manager notes the entity it carries, so
// where the planned node says it carries the cube, the cube's entity is not
// read at all; else the entity is asked which node it is on. Where the first
// cube is not found so, the entities are asked for too, twice as early as
// their nodes.
PieceResult turnPlanned(Ogre::Entity* const* cube, const Ogre::Node* const* planned, unsigned char* asked,
                        std::size_t begin, std::size_t end, const Ogre::Quaternion& turn)
{
    const auto carried = [&](std::size_t i) -> Ogre::Node* {
        return planned[i] ? CubeNode::carrying(const_cast<Ogre::Node*>(planned[i]), cube[i]) : nullptr;
    };
    const bool byNode = begin < end && carried(begin);
    PieceResult result;
    for (std::size_t i = begin; i < end; ++i)
    {
        if (!byNode && i + 2 * lookAhead < end)
            CubeNode::prefetchParentOf(cube[i + 2 * lookAhead]);
        if (i + lookAhead < end && planned[i + lookAhead])
            CubeNode::prefetchForTurn(planned[i + lookAhead]);
        Ogre::Node* node = carried(i);
        if (!node && planned[i] && cube[i]->getParentSceneNode() == planned[i])
            node = const_cast<Ogre::Node*>(planned[i]);
        if (!node)
        {
            result.left = true;
            continue;
        }
        // Read from the line the turn writes anyway.
        if (static_cast<const CubeNode*>(node)->parentNotified())
        {
            asked[i] = 1;
            result.askedBefore = true;
        }
        node->rotate(turn, Ogre::Node::TS_LOCAL);
        ++result.turned;
    }
    return result;
}
}

TurnPass::TurnPass(ParallelRootNode& rootNode, WorkerPool& workers, PathCounters& pathCounters, HugePages& pages)
    : root(rootNode)
    , pool(workers)
    , counters(pathCounters)
    , entityPages(pages)
{
}

void TurnPass::rollSerially(const std::vector<Ogre::Entity*>& cubes, const Ogre::Radian& angle)
{
    for (Ogre::Entity* cube : cubes)
        if (Ogre::SceneNode* node = cube->getParentSceneNode())
        {
            node->roll(angle, Ogre::Node::TS_LOCAL);
            ++counters.cubesRolled;
        }
}

bool TurnPass::planHolds(const std::vector<Ogre::Entity*>& now) const
{
    // Nothing of the array, and no child of the root, changed since the plan
    // was made. An entity moved to another node is noticed by the pass itself;
    // so is an entry of the array changed, where the entries' nodes are the
    // root's children one for one: every entry's node is then a different
    // child, the pass asks that child whether it carries the entry's entity
    // (CubeNode::carrying, from the line the turn writes), and an entry not
    // on its planned node is left to the turns one after the other, after
    // which the next pass plans again.
    if (!plan.made || now.size() != plan.entityCount)
        return false;
    const auto& children = root.getChildren();
    if (plan.childrenAreNodes)
        return children.size() == plan.childCount && root.childRemovals() == plan.removalsAtPlan;
    if (std::memcmp(now.data(), plan.entities.data(), now.size() * sizeof(Ogre::Entity*)) != 0)
        return false;
    return children.size() == plan.children.size() &&
           std::memcmp(children.data(), plan.children.data(), children.size() * sizeof(Ogre::Node*)) == 0;
}

void TurnPass::makePlan(const std::vector<Ogre::Entity*>& now)
{
    ++counters.turnPlansMade;
    plan.made = true;
    plan.entities = now;
    plan.entityCount = now.size();
    plan.children.assign(root.getChildren().begin(), root.getChildren().end());
    plan.byAddress.clear();
    plan.listIndex.clear();
    if (!std::is_sorted(plan.children.begin(), plan.children.end(), std::less<Ogre::Node*>()))
    {
        std::vector<std::pair<Ogre::Node*, std::size_t>> order;
        for (std::size_t i = 0; i < plan.children.size(); ++i)
            order.emplace_back(plan.children[i], i);
        std::sort(order.begin(), order.end());
        for (const auto& [child, index] : order)
        {
            plan.byAddress.push_back(child);
            plan.listIndex.push_back(index);
        }
    }
    plan.nodes.assign(now.size(), nullptr);
    askedBefore.assign(now.size(), 0);
    // Each entry's node, if a node of this manager among the root's children, by node.
    std::vector<std::pair<const Ogre::Node*, std::size_t>> sorted;
    for (std::size_t i = 0; i < now.size(); ++i)
    {
        const Ogre::SceneNode* node = now[i]->getParentSceneNode();
        if (node && node->getParent() == &root && CubeNode::of(node))
            sorted.emplace_back(node, i);
    }
    // One entry per node is turned on all threads; an entry that names a node
    // again is turned after it, on this thread, as the engine would turn the
    // node twice.
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 0; k < sorted.size(); ++k)
        if (k == 0 || sorted[k].first != sorted[k - 1].first)
            plan.nodes[sorted[k].second] = sorted[k].first;
    plan.unturned.clear();
    for (const Ogre::Node* child : plan.children)
    {
        const auto at = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(child, std::size_t(0)));
        if (at == sorted.end() || at->first != child)
            plan.unturned.push_back(child);
    }
    requestHugePages(now, sorted);
    // Where the entries' nodes are the root's children one for one (the
    // field as the demo builds it), the root's list stands for both copies:
    // it is the same list while no child was removed and none added.
    plan.childrenAreNodes = plan.children.size() == plan.nodes.size() &&
                            std::equal(plan.children.begin(), plan.children.end(), plan.nodes.begin());
    if (plan.childrenAreNodes)
    {
        plan.childCount = plan.children.size();
        plan.removalsAtPlan = root.childRemovals();
        std::vector<Ogre::Node*>().swap(plan.children);
        std::vector<const Ogre::Node*>().swap(plan.nodes);
        std::vector<Ogre::Entity*>().swap(plan.entities);
    }
}

void TurnPass::requestHugePages(const std::vector<Ogre::Entity*>& entities,
                                const std::vector<std::pair<const Ogre::Node*, std::size_t>>& planned)
{
    // The update after each turn reads a line of every turned cube's entity
    // (its listener and node), besides its bounds: so many entities that their
    // pages outnumber what address translation keeps are better read from
    // huge pages. Only where they lie close together (as a field built in one
    // go does): a few entities spread over a large heap would put much other
    // memory in huge pages for little.
    constexpr std::size_t fewEntities = 4096;
    if (planned.size() < fewEntities)
        return;
    std::uintptr_t lowest = ~std::uintptr_t(0), highest = 0;
    for (const auto& [node, entry] : planned)
    {
        (void)node;
        const auto at = reinterpret_cast<std::uintptr_t>(entities[entry]);
        lowest = std::min(lowest, at);
        highest = std::max(highest, at + sizeof(Ogre::Entity));
    }
    constexpr std::size_t bytesPerCubeAtMost = 4 * sizeof(Ogre::Entity);
    if (highest - lowest > planned.size() * bytesPerCubeAtMost)
        return;
    entityPages.request(reinterpret_cast<const void*>(lowest), reinterpret_cast<const void*>(highest));
}

const Ogre::Node* const* TurnPass::plannedNodes() const
{
    return plan.childrenAreNodes ? root.getChildren().data() : plan.nodes.data();
}

void TurnPass::rollEach(const std::vector<Ogre::Entity*>& cubes, const Ogre::Radian& angle)
{
    const std::size_t count = cubes.size();
    if (count == 0)
        return;
    Ogre::Entity* const* cube = cubes.data();
    const Ogre::SceneNode* first = cube[0]->getParentSceneNode();
    if (!root.runsThreaded() || !first || first->getParent() != &root)
    {
        rollSerially(cubes, angle);
        return;
    }
    if (!planHolds(cubes))
        makePlan(cubes);

    // The turn that Node::roll(angle, TS_LOCAL) applies, built once for all
    // cubes: the angle about the local Z axis.
    const Ogre::Quaternion turn(angle, Ogre::Vector3::UNIT_Z);
    const Ogre::Node* const* planned = plannedNodes();
    unsigned char* asked = askedBefore.data();
    // Each on a cache line of its own: every piece adds to them.
    Padded<std::size_t> turnedAt{0};
    Padded<bool> leftAt{false}, askedEarlierAt{false};
    Padded<std::uint64_t> shortOnWorkersAt{0};
    std::atomic<std::size_t>& turned = turnedAt.value;
    std::atomic<bool>& left = leftAt.value;
    std::atomic<bool>& askedEarlier = askedEarlierAt.value;
    std::atomic<std::uint64_t>& shortOnWorkers = shortOnWorkersAt.value;
    const std::uint64_t shortBefore = CubeNode::shortNeedUpdatesOnThisThread();
    const std::thread::id caller = std::this_thread::get_id();
    auto body = [&](std::size_t begin, std::size_t end) {
        const std::uint64_t shortAtStart = CubeNode::shortNeedUpdatesOnThisThread();
        const PieceResult result = turnPlanned(cube, planned, asked, begin, end, turn);
        if (std::this_thread::get_id() != caller)
            shortOnWorkers.fetch_add(CubeNode::shortNeedUpdatesOnThisThread() - shortAtStart, std::memory_order_relaxed);
        turned.fetch_add(result.turned, std::memory_order_relaxed);
        if (result.left)
            left.store(true, std::memory_order_relaxed);
        if (result.askedBefore)
            askedEarlier.store(true, std::memory_order_relaxed);
    };
    {
        // The root counts as updating all its children while the pass runs,
        // and hears afterwards, whatever happens, what it is to walk.
        struct Turning
        {
            ParallelRootNode& root;
            const std::vector<const Ogre::Node*>& notWalked;
            const Plan& plan;
            bool ended = false;
            void end()
            {
                const bool inOrder = plan.byAddress.empty();
                root.endTurn(notWalked, inOrder ? nullptr : plan.byAddress.data(),
                             inOrder ? nullptr : plan.listIndex.data());
                ended = true;
            }
            ~Turning()
            {
                if (!ended)
                    end();
            }
        } turning{root, notWalked, plan};
        root.beginTurn();
        pool.forEach(count, turnGrain, body);

        // The children the engine's update would not walk: those that no
        // entry turns, and turned ones that had asked before (their turn asks
        // nothing), unless they are among the children that asked. None of
        // either in the demo's field.
        notWalked.clear();
        if (!root.updatesAllChildren())
        {
            for (const Ogre::Node* child : plan.unturned)
                if (!root.willWalk(child))
                    notWalked.push_back(child);
            if (askedEarlier.load(std::memory_order_relaxed))
                for (std::size_t i = 0; i < count; ++i)
                    if (asked[i] && !root.willWalk(planned[i]))
                        notWalked.push_back(planned[i]);
            // A planned node whose cube has gone to another node is not turned.
            if (left.load(std::memory_order_relaxed))
                for (std::size_t i = 0; i < count; ++i)
                    if (planned[i] && cube[i]->getParentSceneNode() != planned[i] && !root.willWalk(planned[i]))
                        notWalked.push_back(planned[i]);
            std::sort(notWalked.begin(), notWalked.end());
        }
        if (askedEarlier.load(std::memory_order_relaxed))
            std::fill(askedBefore.begin(), askedBefore.end(), 0);
        turning.end();
    }
    counters.cubesTurnedShared += turned.load(std::memory_order_relaxed);
    counters.shortNeedUpdates += CubeNode::shortNeedUpdatesOnThisThread() - shortBefore +
                                 shortOnWorkers.load(std::memory_order_relaxed);
    if (!left.load(std::memory_order_relaxed))
        return;

    // The cubes left (none in the demo's field): turned here, in array order,
    // with Node::roll, after the root has heard what to walk, so that their
    // nodes ask it for an update as under the engine's path. A cube found on
    // another node than the plan's has moved between children of the root:
    // the next frame plans again.
    for (std::size_t i = 0; i < count; ++i)
    {
        Ogre::SceneNode* node = cube[i]->getParentSceneNode();
        if (node && node != planned[i])
        {
            node->roll(angle, Ogre::Node::TS_LOCAL);
            ++counters.cubesRolled;
            if (planned[i])
                plan.made = false;
        }
    }
}

}
