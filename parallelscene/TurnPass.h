#pragma once

#include "EngineVersion.h"

#include <OgreMath.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ogre
{
class Entity;
class Node;
}

namespace vantrel::parallelscene
{

class HugePages;
class ParallelRootNode;
class WorkerPool;
struct PathCounters;

/// Turns the node of every entity of an array about its own Z axis, as
/// Node::roll(angle, TS_LOCAL) turns it for each entry in array order, with
/// the nodes that are children of the threaded root turned on all threads.
///
/// A turned node tells its parent; a parent that has not been told that all
/// its children are to be updated keeps each child that asks in an ordered
/// set: one allocation per cube per frame. So while the pass runs the root
/// counts as updating all its children (the children's requests are then not
/// kept); afterwards it is told which of its children the engine's update
/// would have walked (every turned child that had not asked before, besides
/// those that had asked) and walks those, in the engine's order.
class TurnPass
{
public:
    TurnPass(ParallelRootNode& root, WorkerPool& pool, PathCounters& counters, HugePages& entityPages);

    void rollEach(const std::vector<Ogre::Entity*>& cubes, const Ogre::Radian& angle);

private:
    // Turns every entry with Node::roll, in array order, on this thread.
    void rollSerially(const std::vector<Ogre::Entity*>& cubes, const Ogre::Radian& angle);
    bool planHolds(const std::vector<Ogre::Entity*>& cubes) const;
    void makePlan(const std::vector<Ogre::Entity*>& cubes);
    // Asks for the planned cubes' entities to be put in huge pages.
    void requestHugePages(const std::vector<Ogre::Entity*>& entities,
                          const std::vector<std::pair<const Ogre::Node*, std::size_t>>& planned);
    // Each entry's node, as the plan has it.
    const Ogre::Node* const* plannedNodes() const;

    ParallelRootNode& root;
    WorkerPool& pool;
    PathCounters& counters;
    HugePages& entityPages;

    // The array as last checked, and what the shared-out pass may do with it.
    struct Plan
    {
        bool made = false;
        std::vector<Ogre::Entity*> entities;   // the array (empty when childrenAreNodes)
        std::size_t entityCount = 0;           // its size
        std::vector<Ogre::Node*> children;     // the root's children (empty when childrenAreNodes)
        // The entries' nodes are the root's children one for one: none of
        // the three lists is kept, the root's own stands for the children
        // and the nodes while it has as many children and none was removed,
        // and the pass checks each entry against its node.
        bool childrenAreNodes = false;
        std::size_t childCount = 0;
        std::uint64_t removalsAtPlan = 0;
        // The children in the order of their addresses, as the engine's set
        // of children to update has them, and where each is in the list
        // (both empty when the list has that order already).
        std::vector<Ogre::Node*> byAddress;
        std::vector<std::size_t> listIndex;
        // Per entry: its node, if a node of this manager among the root's
        // children and no earlier entry's node; else null, and the entry is
        // turned on this thread (empty when childrenAreNodes).
        std::vector<const Ogre::Node*> nodes;
        std::vector<const Ogre::Node*> unturned; // children of the root that no entry turns
    };
    Plan plan;
    // Per entry, set by the pass: its node had asked its parent for an update
    // before the turn (then the turn asks nothing). Cleared after each pass.
    std::vector<unsigned char> askedBefore;
    std::vector<const Ogre::Node*> notWalked; // the root's children its update is not to walk
};

}
