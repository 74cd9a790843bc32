#pragma once

#include "EngineVersion.h"

#include <OgreSceneNode.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Ogre
{
class Entity;
class Mesh;
}

namespace vantrel::parallelscene
{

class NodeBlocks;

/// The scene node of a ParallelSceneManager: the engine's SceneNode, made
/// from blocks of the manager's own, one after the other in the order of
/// creation, and laid out so that a frame's work on it touches few cache
/// lines.
///
/// The engine's update of a node and its one entity walks through about
/// fourteen cache lines of the two, most of them for nothing: checks of
/// bones, child objects and skeletons the entity does not have, the copy of
/// the mesh's bounds into the entity, the empty set of children to update,
/// the attached-object list's own array. For the common case, a node with no
/// listener and no children that carries a single plain entity (no listener,
/// no skeleton, its mesh loaded), this node does what the engine's update
/// does with the engine's own transform code, and leaves out only writes that
/// would store what is there already and reads that would find nothing; every
/// accessor then returns what it returns after the engine's update, bit for
/// bit. Any other node is updated by the engine's code.
class CubeNode : public Ogre::SceneNode
{
public:
    CubeNode(Ogre::SceneManager* creator, const Ogre::String& name);
    ~CubeNode() override;

    // Made in the manager's blocks only, and given back to them.
    static void* operator new(std::size_t bytes, NodeBlocks& blocks);
    static void operator delete(void* address, NodeBlocks& blocks);
    static void operator delete(void* address);

    /// The engine's node update; for a node in the common case above, with
    /// fewer memory accesses.
    void _update(bool updateChildren, bool parentHasChanged) override;

    /// The engine's Node::needUpdate, without clearing the set of children to
    /// update when the node has no children (the set is empty then).
    void needUpdate(bool forceParentUpdate = false) override;

    void attachObject(Ogre::MovableObject* object) override;
    Ogre::MovableObject* detachObject(unsigned short index) override;
    void detachObject(Ogre::MovableObject* object) override;
    Ogre::MovableObject* detachObject(const Ogre::String& name) override;
    void detachAllObjects() override;

    /// The node if it is a CubeNode, else null.
    static const CubeNode* of(const Ogre::Node* node);

    /// The entity this node's update can handle itself, or null: the
    /// conditions of the common case, checked now.
    Ogre::Entity* plainEntity() const;

    /// `node` if it is a CubeNode that carries `entity` as its one plain
    /// entity, else null: the entity's node found without reading the entity.
    static Ogre::SceneNode* carrying(Ogre::Node* node, const Ogre::Entity* entity);

    /// Asks the processor for the parts of a scene node that a turn of it
    /// (Node::rotate) reads and writes. Any scene node may be given.
    static void prefetchForTurn(const Ogre::Node* node);
    /// Asks for the parts of a scene node that its update reads and writes;
    /// then, a little later, prefetchEntityForUpdate for those of its entity.
    static void prefetchForUpdate(const Ogre::Node* node);
    /// Asks for the parts of a scene node that a check of its update reads
    /// (updatesQuietly): its record of objects, parent and child list, and its
    /// listener; then, a little later, prefetchEntityForCheck for its entity's.
    static void prefetchForCheck(const Ogre::Node* node);
    static void prefetchEntityForCheck(const Ogre::Node* node);
    static void prefetchEntityForUpdate(const Ogre::Node* node);
    /// Asks for the part of an object that says which node it is attached to.
    static void prefetchParentOf(const Ogre::MovableObject* object);

    /// True when the node has told its parent that it needs an update and
    /// the parent's update has not come since.
    bool parentNotified() const { return mParentNotified; }

    /// How many node updates, and how many calls of needUpdate, the calling
    /// thread has made the short way so far (for the scene path's counters).
    /// Not counted on Windows, where thread-local storage is a function call
    /// away (MinGW's emulated TLS) and would cost more than the short way saves.
    static std::uint64_t shortUpdatesOnThisThread();
    static std::uint64_t shortNeedUpdatesOnThisThread();

private:
    // The places in memory that the prefetches and the short paths rely on,
    // checked by the compiler.
    static void checkLayout();

    // What the node knows of its attached objects, kept current by the
    // attach and detach calls: the single plain entity, if that is what it
    // carries, and its mesh. It lies in the same cache line as the node's
    // parent and child list, just before the node.
    struct Cube
    {
        Ogre::Entity* entity = nullptr;
        const Ogre::Mesh* mesh = nullptr;
    };
    Cube& cube() const;
    void noteObjects();
};

/// Blocks of memory the nodes of one scene manager are made in, one after the
/// other in the order they are made. A node given back leaves a slot that a
/// later node takes. The blocks outlive their owner until the last node in
/// them is gone (the engine deletes nodes in its scene manager's destructor,
/// after those of its derived class). Used by the scene's thread only.
class NodeBlocks
{
public:
    /// Memory one node takes in a block.
    static constexpr std::size_t bytesPerNode = 480;

    NodeBlocks() = default;
    NodeBlocks(const NodeBlocks&) = delete;
    NodeBlocks& operator=(const NodeBlocks&) = delete;
    ~NodeBlocks();

    void* allocate();
    static void release(void* slot);

    /// Maps now the blocks that `nodes` more nodes would need beyond the
    /// free slots there are, to be taken in turn as the nodes are made, and
    /// says where they lie (start, bytes; blocks side by side as one range):
    /// their pages can then be mapped in on another thread ahead of the
    /// nodes, instead of each block's huge page being faulted in, and
    /// cleared, on the thread that makes them. The blocks follow each other
    /// in memory, and an empty block being filled is given back first, so
    /// that nodes made one after the other lie in the order of their
    /// addresses. Blocks no node took are given back with the others.
    std::vector<std::pair<void*, std::size_t>> reserve(std::size_t nodes);

    /// The number of blocks held (for tests).
    std::size_t blocks() const { return held.size(); }
    /// The nodes made in these blocks and not yet given back.
    std::size_t live() const;

private:
    struct Block;
    Block* current = nullptr;
    std::vector<Block*> held;
    std::vector<Block*> withFreeSlots;
    std::vector<void*> reserved; // mapped for later, the next one last
};

}
