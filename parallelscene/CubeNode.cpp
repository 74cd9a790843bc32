#include "CubeNode.h"

#include <OgreEntity.h>
#include <OgreMesh.h>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <new>
#include <typeinfo>

namespace vantrel::parallelscene
{

namespace
{
// A block is aligned to its size, so that a slot finds its block's header by
// its address: 2 MiB, a huge page where the system gives them on request, so
// that the nodes of a large field take few entries of the processor's address
// translation cache (with 4 KiB pages, every node of a field far larger than
// the caches cost a page walk of its own, besides its entity's).
constexpr std::size_t blockBytes = 2 * 1024 * 1024;
constexpr std::size_t headerBytes = 64;
// The small pages a block is otherwise made of.
constexpr std::size_t pageBytes = 4096;

// A slot is a node and, just before it, what the node knows of its objects.
// 480 bytes, what the general-purpose heap took for a scene node, so the
// field needs no more memory than before. With slots one after the other
// from a cache-line boundary, a node starts 16 or 48 bytes into a cache line:
// either way the node's state flags and orientation, which a turn writes,
// share a line, and so do its world bounds, which the view test reads.
constexpr std::size_t recordBytes = 16;
constexpr std::size_t slotBytes = NodeBlocks::bytesPerNode;
constexpr std::size_t slotsPerBlock = (blockBytes - headerBytes) / slotBytes;
static_assert(sizeof(CubeNode) + recordBytes <= slotBytes, "a node and its record fill a slot");
static_assert(alignof(CubeNode) <= recordBytes && headerBytes % alignof(CubeNode) == 0, "slots keep a node's alignment");

// Asks the processor to load every cache line of [begin, end).
inline void prefetch(const void* begin, const void* end)
{
#if defined(__GNUC__) || defined(__clang__)
    const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) - 1;
    for (std::uintptr_t line = reinterpret_cast<std::uintptr_t>(begin) & ~std::uintptr_t(63); line <= last; line += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(line));
#else
    (void)begin;
    (void)end;
#endif
}

template <typename T> inline void prefetch(const T& field)
{
    prefetch(&field, &field + 1);
}

// The protected parts of a movable object that an entity's update writes.
struct ObjectFields : Ogre::MovableObject
{
    static Ogre::AxisAlignedBox& worldBounds(Ogre::MovableObject& object) { return object.*(&ObjectFields::mWorldAABB); }
    static unsigned long& lightListStamp(Ogre::MovableObject& object)
    {
        return object.*(&ObjectFields::mLightListUpdated);
    }
    static const void* parentAndListener(const Ogre::MovableObject& object)
    {
        return &(object.*(&ObjectFields::mParentNode));
    }
    [[maybe_unused]] static void checkLayout();
};

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
void ObjectFields::checkLayout()
{
    // One prefetch of the parent's line brings the listener too.
    static_assert(offsetof(ObjectFields, mListener) == offsetof(ObjectFields, mParentNode) + sizeof(void*),
                  "an object's parent node and listener side by side");
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#if defined(_WIN32)
// A block of blockBytes at an address that is a multiple of blockBytes, from
// the heap (no huge pages asked for on Windows).
void* mapBlock()
{
    return ::operator new(blockBytes, std::align_val_t(blockBytes));
}

void unmapBlock(void* block)
{
    ::operator delete(block, std::align_val_t(blockBytes));
}

std::vector<void*> mapBlocks(std::size_t count)
{
    std::vector<void*> blocks;
    for (std::size_t i = 0; i < count; ++i)
        blocks.push_back(mapBlock());
    return blocks;
}

bool useSmallPages(void*)
{
    return false;
}
#else
// `count` blocks of blockBytes one after the other, the first at an address
// that is a multiple of blockBytes; each is given back on its own.
char* mapAligned(std::size_t count)
{
    const std::size_t bytes = count * blockBytes;
    void* mapped = mmap(nullptr, bytes + blockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + blockBytes - 1) & ~std::uintptr_t(blockBytes - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const std::uintptr_t tail = start + bytes + blockBytes - (aligned + bytes))
        munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    char* first = reinterpret_cast<char*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(first, bytes, MADV_HUGEPAGE); // a request: without it, small pages
#endif
    return first;
}

void* mapBlock()
{
    return mapAligned(1);
}

// Asks for small pages in a block; false where they cannot be asked for.
bool useSmallPages(void* block)
{
#ifdef MADV_NOHUGEPAGE
    return madvise(block, blockBytes, MADV_NOHUGEPAGE) == 0;
#else
    (void)block;
    return false;
#endif
}

// In the order of their addresses, so that nodes made in them one after the
// other lie in the order they are made.
std::vector<void*> mapBlocks(std::size_t count)
{
    std::vector<void*> blocks;
    if (count == 0)
        return blocks;
    char* first = mapAligned(count);
    for (std::size_t i = 0; i < count; ++i)
        blocks.push_back(first + i * blockBytes);
    return blocks;
}

void unmapBlock(void* block)
{
    munmap(block, blockBytes);
}
#endif
} // namespace

// ---------------------------------------------------------------------------

struct NodeBlocks::Block
{
    NodeBlocks* owner;      // null once the owner is gone
    std::size_t live = 0;   // nodes in it
    std::size_t bumped = 0; // slots handed out from the start
    void* freeSlots = nullptr;
    std::size_t heldAt = 0;               // index in owner->held
    std::size_t freeAt = std::size_t(-1); // index in owner->withFreeSlots, or none

    explicit Block(NodeBlocks* blocks) : owner(blocks) {}
    char* slot(std::size_t i) { return reinterpret_cast<char*>(this) + headerBytes + i * slotBytes; }
    static Block* of(void* slot)
    {
        return reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(slot) & ~std::uintptr_t(blockBytes - 1));
    }
};

NodeBlocks::~NodeBlocks()
{
    for (void* block : reserved)
        unmapBlock(block);
    for (Block* block : held)
    {
        if (block->live == 0)
            unmapBlock(block);
        else
            block->owner = nullptr;
    }
}

std::size_t NodeBlocks::live() const
{
    std::size_t nodes = 0;
    for (const Block* block : held)
        nodes += block->live;
    return nodes;
}

void* NodeBlocks::allocate()
{
    static_assert(sizeof(Block) <= headerBytes, "a block's header fits before its first slot");
    if (!withFreeSlots.empty())
    {
        Block* block = withFreeSlots.back();
        void* slot = block->freeSlots;
        block->freeSlots = *static_cast<void**>(slot);
        if (!block->freeSlots)
        {
            withFreeSlots.pop_back();
            block->freeAt = std::size_t(-1);
        }
        ++block->live;
        return slot;
    }
    if (!current || current->bumped == slotsPerBlock)
    {
        void* memory = reserved.empty() ? mapBlock() : reserved.back();
        if (!reserved.empty())
            reserved.pop_back();
        current = new (memory) Block(this);
        current->heldAt = held.size();
        held.push_back(current);
    }
    ++current->live;
    return current->slot(current->bumped++);
}

namespace
{
// Takes entry `at` out of `list`, the last one taking its place.
template <typename Block> void drop(std::vector<Block*>& list, std::size_t at, std::size_t Block::*index)
{
    list[at] = list.back();
    list[at]->*index = at;
    list.pop_back();
}
}

std::vector<std::pair<void*, std::size_t>> NodeBlocks::reserve(std::size_t nodes)
{
    // An empty block being filled (its nodes made and gone again) gives way
    // to the new ones, so that the nodes to come lie in the order they are
    // made, and the order of their addresses is the order of the root's list.
    if (current && current->live == 0 && reserved.empty() && nodes > 0)
    {
        drop(held, current->heldAt, &Block::heldAt);
        unmapBlock(current);
        current = nullptr;
    }
    std::size_t room = current ? slotsPerBlock - current->bumped : 0;
    for (const Block* block : withFreeSlots)
        for (void* slot = block->freeSlots; slot; slot = *static_cast<void* const*>(slot))
            ++room;
    room += reserved.size() * slotsPerBlock;
    const std::size_t needed = room < nodes ? (nodes - room + slotsPerBlock - 1) / slotsPerBlock : 0;
    const std::vector<void*> more = mapBlocks(needed);
    // Taken from the back: the first one mapped is the next one used.
    reserved.insert(reserved.begin(), more.rbegin(), more.rend());
    std::vector<std::pair<void*, std::size_t>> mapped;
    for (void* block : more)
    {
        if (!mapped.empty() && static_cast<char*>(mapped.back().first) + mapped.back().second == block)
            mapped.back().second += blockBytes;
        else
            mapped.emplace_back(block, blockBytes);
    }
    // A last block that the nodes fill less than half takes small pages: a
    // huge page would make all of it resident for the few nodes in it. Only
    // the part they fill is to be mapped in ahead.
    if (!more.empty())
    {
        const std::size_t inLast = nodes - room - (more.size() - 1) * slotsPerBlock;
        const std::size_t used = (headerBytes + inLast * slotBytes + pageBytes - 1) / pageBytes * pageBytes;
        if (used < blockBytes / 2 && useSmallPages(more.back()))
            mapped.back().second -= blockBytes - used;
    }
    return mapped;
}

void NodeBlocks::release(void* slot)
{
    Block* block = Block::of(slot);
    NodeBlocks* owner = block->owner;
    --block->live;
    if (!owner)
    {
        if (block->live == 0)
            unmapBlock(block);
        return;
    }
    if (block->live == 0 && block != owner->current)
    {
        // An empty block goes back to the heap.
        drop(owner->held, block->heldAt, &Block::heldAt);
        if (block->freeAt != std::size_t(-1))
            drop(owner->withFreeSlots, block->freeAt, &Block::freeAt);
        unmapBlock(block);
        return;
    }
    if (block->live == 0)
    {
        // The block being filled starts again from its beginning.
        block->bumped = 0;
        block->freeSlots = nullptr;
        if (block->freeAt != std::size_t(-1))
        {
            owner->withFreeSlots[block->freeAt] = owner->withFreeSlots.back();
            owner->withFreeSlots[block->freeAt]->freeAt = block->freeAt;
            owner->withFreeSlots.pop_back();
            block->freeAt = std::size_t(-1);
        }
        return;
    }
    *static_cast<void**>(slot) = block->freeSlots;
    block->freeSlots = slot;
    if (block->freeAt == std::size_t(-1))
    {
        block->freeAt = owner->withFreeSlots.size();
        owner->withFreeSlots.push_back(block);
    }
}

// ---------------------------------------------------------------------------

void* CubeNode::operator new(std::size_t bytes, NodeBlocks& blocks)
{
    if (bytes + recordBytes > slotBytes)
        throw std::bad_alloc();
    char* slot = static_cast<char*>(blocks.allocate());
    new (slot) Cube();
    return slot + recordBytes;
}

void CubeNode::operator delete(void* address, NodeBlocks&)
{
    NodeBlocks::release(static_cast<char*>(address) - recordBytes);
}

void CubeNode::operator delete(void* address)
{
    NodeBlocks::release(static_cast<char*>(address) - recordBytes);
}

namespace
{
#if !defined(_WIN32)
// Constant-initialised and of this file alone, so that a use is a plain
// thread-relative access.
thread_local std::uint64_t shortUpdates = 0;
thread_local std::uint64_t shortNeedUpdates = 0;
#define VANTREL_COUNT(counter) ++counter
#define VANTREL_COUNTED(counter) counter
#else
#define VANTREL_COUNT(counter) (void)0
#define VANTREL_COUNTED(counter) std::uint64_t(0)
#endif
}

std::uint64_t CubeNode::shortUpdatesOnThisThread()
{
    return VANTREL_COUNTED(shortUpdates);
}

std::uint64_t CubeNode::shortNeedUpdatesOnThisThread()
{
    return VANTREL_COUNTED(shortNeedUpdates);
}

// offsetof on a class with virtual functions is conditionally supported; GCC
// and Clang give the offsets of this engine's classes, which is what these
// assertions state.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
void CubeNode::checkLayout()
{
    // A node begins 16 or 48 bytes into a cache line (slots of 480 bytes from
    // a line's start, each after its 16-byte record).
    static_assert(slotBytes % 64 == 32 && headerBytes % 64 == 0 && recordBytes == 16, "nodes 16 or 48 bytes into a line");
    constexpr std::size_t starts[] = {16, 48};
    // The state flags follow the name at once (they are bit-fields, which
    // have no offset of their own) and come before the orientation.
    constexpr std::size_t flags = offsetof(CubeNode, mName) + sizeof(Ogre::String);
    static_assert(flags <= offsetof(CubeNode, mOrientation), "the state flags come before the orientation");
    constexpr std::size_t orientationEnd = offsetof(CubeNode, mOrientation) + sizeof(Ogre::Quaternion);
    constexpr std::size_t childrenEnd = offsetof(CubeNode, mChildren) + sizeof(Ogre::Node::ChildNodeMap);
    constexpr std::size_t setCount = offsetof(CubeNode, mChildrenToUpdate) + sizeof(mChildrenToUpdate) - sizeof(std::size_t);
    constexpr std::size_t boundsEnd = offsetof(CubeNode, mWorldAABB) + sizeof(Ogre::AxisAlignedBox);
    // A turn writes the flags and the orientation: one line, from either start.
    static_assert((starts[0] + flags) / 64 == (starts[0] + orientationEnd - 1) / 64, "flags and orientation share a line");
    static_assert((starts[1] + flags) / 64 == (starts[1] + orientationEnd - 1) / 64, "flags and orientation share a line");
    // The record, the parent and the child list share the first line of a
    // node 16 bytes in; for one 48 bytes in, the set's count lies in the
    // flags' line. needUpdate reads whichever is at hand.
    static_assert(starts[0] + childrenEnd <= 64 && offsetof(CubeNode, mParent) < offsetof(CubeNode, mChildren),
                  "record, parent and child list in a node's first line");
    static_assert((starts[1] + setCount) / 64 == (starts[1] + flags) / 64, "the set's count in the flags' line");
    // The world bounds, which the view test reads, in one line from either start.
    static_assert((starts[0] + offsetof(CubeNode, mWorldAABB)) / 64 == (starts[0] + boundsEnd - 1) / 64, "bounds in a line");
    static_assert((starts[1] + offsetof(CubeNode, mWorldAABB)) / 64 == (starts[1] + boundsEnd - 1) / 64, "bounds in a line");
    // The prefetches ask for ranges from one member to another.
    static_assert(offsetof(CubeNode, mOrientation) < offsetof(CubeNode, mDerivedScale) &&
                      offsetof(CubeNode, mListener) < offsetof(CubeNode, mWorldAABB),
                  "the members the update prefetches follow each other");
    // The set of children to update ends with its count (libstdc++'s tree).
    static_assert(sizeof(mChildrenToUpdate) == 48, "the set's header and count as this library lays them out");
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

CubeNode::CubeNode(Ogre::SceneManager* creator, const Ogre::String& name)
    : SceneNode(creator, name)
{
}

CubeNode::~CubeNode() = default;

CubeNode::Cube& CubeNode::cube() const
{
    return *std::launder(reinterpret_cast<Cube*>(reinterpret_cast<char*>(const_cast<CubeNode*>(this)) - recordBytes));
}

const CubeNode* CubeNode::of(const Ogre::Node* node)
{
    return node && typeid(*node) == typeid(CubeNode) ? static_cast<const CubeNode*>(node) : nullptr;
}

void CubeNode::noteObjects()
{
    // The engine's plain entity only: a class of its own may bound itself,
    // or take note of its moves, its own way. An entity with a skeleton takes
    // its bounds from the bones and may carry objects on them.
    Cube& record = cube();
    record = Cube();
    if (mObjectsByName.size() != 1 || typeid(*mObjectsByName.front()) != typeid(Ogre::Entity))
        return;
    auto* entity = static_cast<Ogre::Entity*>(mObjectsByName.front());
    if (entity->hasSkeleton())
        return;
    record.entity = entity;
    record.mesh = entity->getMesh().get();
}

Ogre::Entity* CubeNode::plainEntity() const
{
    const Cube& record = cube();
    Ogre::Entity* entity = record.entity;
    if (!entity || mListener || !mChildren.empty() || entity->getListener() || entity->getParentNode() != this)
        return nullptr;
    // A mesh that is not loaded bounds nothing; one that has come to have a
    // skeleton (loaded again) will give the entity one.
    if (!record.mesh->isLoaded() || record.mesh->hasSkeleton())
        return nullptr;
    return entity;
}

Ogre::SceneNode* CubeNode::carrying(Ogre::Node* node, const Ogre::Entity* entity)
{
    // The record is kept current by every attach and detach, so it names the
    // entity only while the entity is attached here.
    const CubeNode* cubeNode = of(node);
    return cubeNode && cubeNode->cube().entity == entity ? static_cast<CubeNode*>(node) : nullptr;
}

void CubeNode::_update(bool updateChildren, bool parentHasChanged)
{
    Ogre::Entity* entity = updateChildren ? plainEntity() : nullptr;
    if (!entity)
    {
        SceneNode::_update(updateChildren, parentHasChanged);
        return;
    }
    // SceneNode::_update's steps for a node with no children and no listener
    // and one plain entity with no listener.
    mParentNotified = false;
    if (mNeedParentUpdate || parentHasChanged)
    {
        Node::updateFromParentImpl();
        // The entity hears that it moved: its list of lights is out of date.
        --ObjectFields::lightListStamp(*entity);
    }
    mNeedChildUpdate = false; // no children, and none asked

    // The entity's world bounds, as Entity::getWorldBoundingBox(true) derives
    // them without a skeleton or objects on bones: its mesh's bounds, through
    // the node's full transform. (The entity's copy of its mesh's bounds is
    // written anew by every call that returns it, and read by none other.)
    Ogre::AxisAlignedBox& bounds = ObjectFields::worldBounds(*entity);
    bounds = cube().mesh->getBounds();
    bounds.transform(_getFullTransform());
    mWorldAABB.setNull();
    mWorldAABB.merge(bounds);
    VANTREL_COUNT(shortUpdates);
}

void CubeNode::needUpdate(bool forceParentUpdate)
{
    // The set of children to update is empty when there are no children (a
    // child leaving takes itself out of it); clearing an empty set writes its
    // header anew with what it holds. Either fact is read from the cache line
    // that the rest of this call uses: the child list for a node 16 bytes into
    // its line, the set's count for one 48 bytes in.
    const bool startsLate = reinterpret_cast<std::uintptr_t>(this) & 32;
    if (startsLate ? !mChildrenToUpdate.empty() : !mChildren.empty())
    {
        Node::needUpdate(forceParentUpdate);
        return;
    }
    // Node::needUpdate, but the empty set left alone.
    VANTREL_COUNT(shortNeedUpdates);
    mNeedParentUpdate = true;
    mNeedChildUpdate = true;
    mCachedTransformOutOfDate = true;
    if (mParent && (!mParentNotified || forceParentUpdate))
    {
        mParent->requestUpdate(this, forceParentUpdate);
        mParentNotified = true;
    }
}

void CubeNode::attachObject(Ogre::MovableObject* object)
{
    SceneNode::attachObject(object);
    noteObjects();
}

Ogre::MovableObject* CubeNode::detachObject(unsigned short index)
{
    Ogre::MovableObject* object = SceneNode::detachObject(index);
    noteObjects();
    return object;
}

void CubeNode::detachObject(Ogre::MovableObject* object)
{
    SceneNode::detachObject(object);
    noteObjects();
}

Ogre::MovableObject* CubeNode::detachObject(const Ogre::String& name)
{
    Ogre::MovableObject* object = SceneNode::detachObject(name);
    noteObjects();
    return object;
}

void CubeNode::detachAllObjects()
{
    SceneNode::detachAllObjects();
    noteObjects();
}

// ---------------------------------------------------------------------------

void CubeNode::prefetchForTurn(const Ogre::Node* node)
{
    // Its parent, then its state flags and orientation; and the child list
    // or the set's count, whichever needUpdate reads.
    prefetch(node->*(&CubeNode::mParent));
    prefetch(node->*(&CubeNode::mOrientation));
    if (reinterpret_cast<std::uintptr_t>(node) & 32)
    {
        const char* setEnd = reinterpret_cast<const char*>(&(node->*(&CubeNode::mChildrenToUpdate)) + 1);
        prefetch(setEnd - sizeof(std::size_t), setEnd); // the count ends the set
    }
    else
        prefetch(node->*(&CubeNode::mChildren));
}

void CubeNode::prefetchForUpdate(const Ogre::Node* node)
{
    // What the update reads and writes: the parent and child list; the
    // state flags and the node's transform, own and derived, which follow
    // each other; its listener, its list of objects and its world bounds,
    // which follow each other too.
    const auto* scene = static_cast<const Ogre::SceneNode*>(node);
    prefetch(&(node->*(&CubeNode::mParent)), &(node->*(&CubeNode::mChildren)) + 1);
    prefetch(&(node->*(&CubeNode::mOrientation)), &(node->*(&CubeNode::mDerivedScale)) + 1);
    prefetch(&(node->*(&CubeNode::mListener)), &(scene->*(&CubeNode::mWorldAABB)) + 1);
}

void CubeNode::prefetchForCheck(const Ogre::Node* node)
{
    prefetch(reinterpret_cast<const char*>(node) - recordBytes, &(node->*(&CubeNode::mChildren)) + 1);
    prefetch(node->*(&CubeNode::mListener));
}

void CubeNode::prefetchEntityForCheck(const Ogre::Node* node)
{
    const CubeNode* cubeNode = of(node);
    if (Ogre::Entity* entity = cubeNode ? cubeNode->cube().entity : nullptr)
        prefetchParentOf(entity);
}

void CubeNode::prefetchEntityForUpdate(const Ogre::Node* node)
{
    const CubeNode* cubeNode = of(node);
    Ogre::Entity* entity = cubeNode ? cubeNode->cube().entity : nullptr;
    if (!entity)
        return;
    prefetchParentOf(entity);
    prefetch(ObjectFields::worldBounds(*entity));
    prefetch(ObjectFields::lightListStamp(*entity));
}

void CubeNode::prefetchParentOf(const Ogre::MovableObject* object)
{
    // Its parent node and its listener, side by side.
    const char* field = static_cast<const char*>(ObjectFields::parentAndListener(*object));
    prefetch(field, field + 1);
}

}
