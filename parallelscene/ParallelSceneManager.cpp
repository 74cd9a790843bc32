#include "ParallelSceneManager.h"

#include "CubeNode.h"
#include "Padded.h"

#include <OgreCamera.h>
#include <OgreEntity.h>
#include <OgreLight.h>
#include <OgreMesh.h>
#include <OgreRenderQueue.h>
#include <OgreMovableObject.h>
#include <OgreRoot.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <typeinfo>

namespace vantrel::parallelscene
{

namespace
{
// Children per piece of a loop: large enough that handing out a piece costs
// little beside it, small enough that the threads finish close together.
constexpr std::size_t updateGrain = 512;
constexpr std::size_t cullGrain = 1024;

// The engine's test of a box against a view (Frustum::isVisible), made with
// the view's planes fetched beforehand: the engine's own test brings the view
// up to date on every call, and on several threads at once that bookkeeping
// made the test slower than on one. The plane test itself is the engine's
// inline code (Plane::getSide), so the answer is the engine's.
bool insideView(const Ogre::Plane* planes, bool infiniteFar, const Ogre::AxisAlignedBox& bound)
{
    if (bound.isNull())
        return false;
    if (bound.isInfinite())
        return true;
    const Ogre::Vector3 centre = bound.getCenter();
    const Ogre::Vector3 halfSize = bound.getHalfSize();
    for (int plane = 0; plane < 6; ++plane)
    {
        if (plane == Ogre::FRUSTUM_PLANE_FAR && infiniteFar)
            continue;
        if (planes[plane].getSide(centre, halfSize) == Ogre::Plane::NEGATIVE_SIDE)
            return false;
    }
    return true;
}

// Waits a little for `flag` to become `number`: about as long as a piece's
// check takes. True when it did.
bool waitedFor(const std::atomic<std::uint32_t>& flag, std::uint32_t number)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::microseconds(40);
    do
    {
        for (int spin = 0; spin < 64; ++spin)
        {
            if (flag.load(std::memory_order_acquire) == number)
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    } while (std::chrono::steady_clock::now() < giveUp);
    return flag.load(std::memory_order_acquire) == number;
}

// How far ahead the update asks for the next children's memory; and the
// check before it, which reads less of each and takes less time.
constexpr std::size_t lookAhead = 8;
constexpr std::size_t checkAhead = 16;

// Creates the scene managers of this type for the root.
class Factory : public Ogre::SceneManagerFactory
{
protected:
    void initMetaData() const override
    {
        mMetaData.typeName = ParallelSceneManager::typeName;
        mMetaData.worldGeometrySupported = false;
    }

public:
    Ogre::SceneManager* createInstance(const Ogre::String& instanceName) override
    {
        return OGRE_NEW ParallelSceneManager(instanceName);
    }
    void destroyInstance(Ogre::SceneManager* instance) override { OGRE_DELETE instance; }
};

// One for the program: a root keeps the address of the factories it knows
// until it is deleted, and may be deleted after any object of ours.
Factory factory;
}

// ---------------------------------------------------------------------------

ParallelRootNode::ParallelRootNode(Ogre::SceneManager* creator, const Ogre::String& name, WorkerPool& workers,
                                   PathCounters& pathCounters)
    : SceneNode(creator, name)
    , pool(workers)
    , counters(pathCounters)
{
}

bool ownUpdateIsQuiet(const Ogre::Node& node)
{
    if (node.getListener())
        return false;
    for (const Ogre::MovableObject* object : static_cast<const Ogre::SceneNode&>(node).getAttachedObjects())
    {
        if (object->getListener())
            return false;
        const std::type_info& type = typeid(*object);
        if (type == typeid(Ogre::Entity))
        {
            // A skeleton's bounds come from its bones, and a change of them
            // queues the node in a list that all nodes share. An entity has a
            // skeleton when its mesh has one (it is made, and made again when
            // the mesh is, from the mesh); asking the mesh, which all its
            // entities share, reads no more of each entity than its update.
            const auto* entity = static_cast<const Ogre::Entity*>(object);
            const Ogre::MeshPtr& mesh = entity->getMesh();
            if (!mesh || mesh->hasSkeleton() || !entity->getAttachedObjects().empty())
                return false;
        }
        else if (type != typeid(Ogre::Light) && type != typeid(Ogre::Camera))
            return false;
    }
    return true;
}

// The engine's scene node, or this manager's own, whose update and search
// are the engine's.
bool isPlainSceneNode(const Ogre::Node& node)
{
    const std::type_info& type = typeid(node);
    return type == typeid(Ogre::SceneNode) || type == typeid(CubeNode);
}

bool updatesQuietly(const Ogre::Node& node)
{
    // The common case, a node of this manager with one plain entity and no
    // listener or children, is told from what the node keeps of its objects.
    if (const CubeNode* cube = CubeNode::of(&node))
        if (cube->plainEntity())
            return true;
    // Another kind of node may update itself its own way.
    if (!isPlainSceneNode(node) || !ownUpdateIsQuiet(node))
        return false;
    for (const Ogre::Node* child : node.getChildren())
        if (!updatesQuietly(*child))
            return false;
    return true;
}

bool ParallelRootNode::View::operator==(const View& other) const
{
    // Bit for bit: equal answers need the very same planes.
    return infiniteFar == other.infiniteFar && std::memcmp(planes, other.planes, sizeof planes) == 0;
}

bool ParallelRootNode::cullsInParallel(const Ogre::Camera& camera)
{
    // A camera of a class of its own, or one that culls with another
    // frustum, may test boxes its own way.
    return typeid(camera) == typeid(Ogre::Camera) && !camera.getCullingFrustum();
}

ParallelRootNode::View ParallelRootNode::viewOf(const Ogre::Camera& camera)
{
    View view;
    const Ogre::Plane* planes = camera.getFrustumPlanes(); // brings them up to date
    std::copy(planes, planes + 6, view.planes);
    view.infiniteFar = camera.getFarClipDistance() == 0;
    return view;
}

bool ParallelRootNode::updateTestedView(const View& view) const
{
    // A child that moves, or comes, asks this node for an update; one that
    // goes leaves fewer children. Until the next update no child's bounds
    // change, so the answers hold for any camera with the view tested.
    return testedChildren != 0 && testedChildren == mChildren.size() && !mNeedChildUpdate && !mNeedParentUpdate &&
           mChildrenToUpdate.empty() && view == testedView;
}

void ParallelRootNode::_update(bool updateChildrenToo, bool parentHasChanged)
{
    const bool all = mNeedChildUpdate || parentHasChanged;
    if (!updateChildrenToo || (!runsThreaded() && (all || !turnPending)))
    {
        // The engine's own code. (A turn still pending stays so until an
        // update of the children: the engine's would keep the requests.)
        if (updateChildrenToo)
        {
            turnPending = false;
            turnNotWalked.clear();
        }
        testedChildren = 0;
        SceneNode::_update(updateChildrenToo, parentHasChanged);
        noteUpdated();
        ++counters.enginesUpdates;
        return;
    }
    const bool nothingAsked = !mNeedParentUpdate && !parentHasChanged && !mNeedChildUpdate &&
                              mChildrenToUpdate.empty() && !turnPending;
    if (nothingAsked && mObjectsByName.empty() && objectsAtLastUpdate == 0 &&
        mChildren.size() == childrenAtLastUpdate)
    {
        // Nothing under this node moved, and nothing was added or removed: a
        // child that changes, or comes, asks this node for an update, and its
        // bounds change only in its own update. So the engine's update would
        // leave everything as it is, after a walk over every child's bounds;
        // and the last answers of the view test still hold for their view.
        mParentNotified = false;
        ++counters.stillUpdatesSkipped;
        return;
    }
    // Answers of an earlier test were for bounds that may change now.
    testedChildren = 0;

    // What the engine's node update does, in its order: the node's own
    // transform, then its children (all of them, or those that asked), then
    // the bounds merged from its objects and its children.
    mParentNotified = false;
    if (mNeedParentUpdate || parentHasChanged)
        _updateFromParent();
    bool boundsMerged = false;
    if (all)
        boundsMerged = updateChildren(mChildren.data(), mChildren.size(), true, nullptr);
    else if (turnPending)
    {
        // The turned children and those that asked, as the engine walks its
        // set of children to update.
        const std::size_t* listIndex = nullptr;
        Ogre::Node* const* walk = turnWalk(listIndex);
        if (runsThreaded())
            boundsMerged = updateChildren(walk, mChildren.size(), false, listIndex);
        else
            for (std::size_t i = 0; i < mChildren.size(); ++i)
                if (!leftOutByTurn(walk[i]))
                    walk[i]->_update(true, false);
    }
    else
        for (Ogre::Node* child : mChildrenToUpdate)
            child->_update(true, false);
    turnPending = false;
    turnNotWalked.clear();
    mChildrenToUpdate.clear();
    mNeedChildUpdate = false;
    if (!boundsMerged)
        _updateBounds();
    noteUpdated();
}

void ParallelRootNode::noteUpdated()
{
    childrenAtLastUpdate = mChildren.size();
    objectsAtLastUpdate = mObjectsByName.size();
}

void ParallelRootNode::beginTurn()
{
    allBeforeTurn = mNeedChildUpdate;
    mNeedChildUpdate = true;
}

void ParallelRootNode::endTurn(const std::vector<const Ogre::Node*>& notWalked, Ogre::Node* const* byAddress,
                               const std::size_t* listIndex)
{
    mNeedChildUpdate = allBeforeTurn;
    if (allBeforeTurn)
        return; // the update walks every child anyway
    turnNotWalked.assign(notWalked.begin(), notWalked.end());
    turnByAddress = byAddress;
    turnListIndex = listIndex;
    childrenAtTurn = mChildren.size();
    childrenRemoved = false;
    turnPending = true;
}

bool ParallelRootNode::willWalk(const Ogre::Node* child) const
{
    return mChildrenToUpdate.count(const_cast<Ogre::Node*>(child)) != 0 ||
           (turnPending && !std::binary_search(turnNotWalked.begin(), turnNotWalked.end(), child));
}

bool ParallelRootNode::leftOutByTurn(const Ogre::Node* child) const
{
    return !turnNotWalked.empty() && std::binary_search(turnNotWalked.begin(), turnNotWalked.end(), child) &&
           mChildrenToUpdate.count(const_cast<Ogre::Node*>(child)) == 0;
}

const std::size_t ParallelRootNode::none[1] = {0};

Ogre::Node* const* ParallelRootNode::turnWalk(const std::size_t*& listIndex)
{
    // The turn's plan has the children in the order of their addresses
    // (or found the list in it), unless one has gone or come since.
    if (!childrenRemoved && mChildren.size() == childrenAtTurn)
    {
        listIndex = turnListIndex;
        return turnByAddress ? turnByAddress : mChildren.data();
    }
    addressOrder.assign(mChildren.begin(), mChildren.end());
    std::sort(addressOrder.begin(), addressOrder.end(), std::less<Ogre::Node*>());
    listIndex = none;
    return addressOrder.data();
}

Ogre::Node* ParallelRootNode::removeChild(unsigned short index)
{
    childrenRemoved = true;
    ++removals;
    return SceneNode::removeChild(index);
}

Ogre::Node* ParallelRootNode::removeChild(Ogre::Node* child)
{
    childrenRemoved = true;
    ++removals;
    return SceneNode::removeChild(child);
}

Ogre::Node* ParallelRootNode::removeChild(const Ogre::String& name)
{
    childrenRemoved = true;
    ++removals;
    return SceneNode::removeChild(name);
}

void ParallelRootNode::removeAllChildren()
{
    childrenRemoved = true;
    ++removals;
    SceneNode::removeAllChildren();
}

bool ParallelRootNode::updateChildren(Ogre::Node* const* walk, std::size_t count, bool parentChanged,
                                      const std::size_t* listIndex)
{
    // The engine updates the children one after the other, and a child with
    // a listener (or anything else whose update is not quiet) may look at or
    // change any node. So the children before such a child are updated on
    // all threads, that child then on this thread, and so on with the rest:
    // every listener sees the children before it updated and those after it
    // not, as in the engine's walk.
    //
    // The camera of this update, if its view can be known before the update
    // (a camera on a node of the graph moves with it) and is tested here the
    // way the search tests it.
    const Ogre::Camera* camera = updateCamera;
    // (Its answers are kept by the place of each child in the list.)
    const bool known = listIndex != none;
    const bool testView = known && camera && cullsInParallel(*camera) && !camera->isAttached() && count > cullGrain;
    if (leftOut.size() < count)
        leftOut.resize(count);
    bool merged = false;
    std::size_t from = 0;
    while (from < count)
    {
        const bool whole = from == 0;
        if (!whole && count - from < 2 * updateGrain)
        {
            // Few children left after one that is not quiet: the engine's way.
            for (std::size_t i = from; i < count; ++i)
                if (parentChanged || !leftOutByTurn(walk[i]))
                {
                    walk[i]->_update(true, parentChanged);
                    ++counters.childrenUpdatedInOrder;
                }
            break;
        }
        bool notANumber = false;
        const std::size_t loud = from + updateShared(walk + from, count - from, parentChanged, whole && testView,
                                                     whole && known, listIndex, notANumber);
        if (loud == count)
        {
            if (whole && testView)
            {
                testedView = viewOf(*camera);
                testedChildren = count;
                counters.viewTestsInUpdate += count;
            }
            merged = whole && known && !notANumber && mObjectsByName.empty();
            if (merged)
            {
                mWorldAABB.setNull();
                const std::size_t pieces = (count + updateGrain - 1) / updateGrain;
                for (std::size_t piece = 0; piece < pieces; ++piece)
                    mWorldAABB.merge(pieceBounds[piece]);
                // Merged in another order than the list's, equal minima or
                // maxima of other bits (0 and -0) could have come out the
                // other way: then the engine's walk decides.
                if (listIndex && mWorldAABB.isFinite())
                {
                    const Ogre::Vector3& low = mWorldAABB.getMinimum();
                    const Ogre::Vector3& high = mWorldAABB.getMaximum();
                    for (int axis = 0; axis < 3; ++axis)
                        merged = merged && low[axis] != 0 && high[axis] != 0;
                }
            }
            break;
        }
        walk[loud]->_update(true, parentChanged);
        ++counters.childrenUpdatedInOrder;
        from = loud + 1;
    }
    return merged;
}

std::size_t ParallelRootNode::updateShared(Ogre::Node* const* walk, std::size_t count, bool parentChanged,
                                           bool testView, bool merge, const std::size_t* listIndex, bool& notANumber)
{
    // Each piece first checks its children: which to update (all but those a
    // turn left out) and whether each one's update is quiet; the first that
    // is not ends what this loop may update. A piece is updated only once
    // every piece before it has been checked, so that no child after one
    // that is not quiet is updated before it. The pieces are handed out in
    // their order, so a piece rarely waits, and its children's memory, read
    // by the check, is still in the cache for the update.
    //
    // Each piece also merges the new bounds of its children, while they are
    // still in the cache; this thread then merges the pieces in their order.
    // Merging is taking minima and maxima, and a merge in pieces, in order,
    // keeps the first of two equal values as the engine's walk does, so the
    // result is the engine's bit for bit; only a NaN coordinate (which every
    // comparison ignores) would tell the two apart, and then this thread
    // merges again the engine's way.
    const std::size_t pieces = (count + updateGrain - 1) / updateGrain;
    if (pieceBounds.size() < pieces)
        pieceBounds.resize(pieces);
    if (pieceCapacity < pieces)
    {
        pieceChecked.reset(new std::atomic<std::uint32_t>[pieces]);
        for (std::size_t piece = 0; piece < pieces; ++piece)
            pieceChecked[piece].store(0, std::memory_order_relaxed);
        pieceCapacity = pieces;
    }
    if (++loopNumber == 0)
    {
        for (std::size_t piece = 0; piece < pieceCapacity; ++piece)
            pieceChecked[piece].store(0, std::memory_order_relaxed);
        loopNumber = 1;
    }
    const std::uint32_t number = loopNumber;
    std::atomic<std::uint32_t>* checked = pieceChecked.get();
    Ogre::AxisAlignedBox* merged = pieceBounds.data();
    View view;
    if (testView)
    {
        view = viewOf(*updateCamera);
        if (visible.size() < count)
            visible.resize(count);
    }
    unsigned char* seen = visible.data();
    unsigned char* skip = leftOut.data();
    const bool skipping = !turnNotWalked.empty() && !parentChanged;
    // Each shared value on a cache line of its own: every piece reads
    // firstLoud and the prefix, and adds to the counts.
    Padded<std::size_t> firstLoudAt{count}, checkedPrefixAt{0};
    std::atomic<std::size_t>& firstLoud = firstLoudAt.value;
    std::atomic<std::size_t>& checkedPrefix = checkedPrefixAt.value; // pieces [0, prefix) are checked
    Padded<bool> nanAt{false};
    std::atomic<bool>& nan = nanAt.value;
    Padded<std::uint64_t> updated{0}, shortWay{0}, onWorkers{0};
    const std::thread::id caller = std::this_thread::get_id();
    // The first child of [begin, end) whose update is not quiet (end: none);
    // the piece's own thread also notes which children a turn left out.
    auto check = [&](std::size_t begin, std::size_t end, bool own) {
        for (std::size_t i = begin; i < end; ++i)
        {
            // The check waits on memory: what it reads of each child's node,
            // and then of its entity, is asked for some children ahead (the
            // rest of what the update uses, by the update).
            if (i + 2 * checkAhead < end)
                CubeNode::prefetchForCheck(walk[i + 2 * checkAhead]);
            if (i + checkAhead < end)
                CubeNode::prefetchEntityForCheck(walk[i + checkAhead]);
            if (skipping)
            {
                const bool out = leftOutByTurn(walk[i]);
                if (own)
                    skip[i] = out;
                if (out)
                    continue;
            }
            if (!updatesQuietly(*walk[i]))
                return i;
        }
        return end;
    };
    auto lowerFirstLoud = [&](std::size_t loud) {
        std::size_t known = firstLoud.load(std::memory_order_relaxed);
        while (loud < known && !firstLoud.compare_exchange_weak(known, loud, std::memory_order_acq_rel))
        {
        }
    };
    auto body = [&](std::size_t begin, std::size_t end) {
        const std::size_t piece = begin / updateGrain;
        const std::size_t loud = firstLoud.load(std::memory_order_acquire) < begin ? begin // the loop ends before
                                                                                 : check(begin, end, true);
        if (loud < end)
            lowerFirstLoud(loud);
        checked[piece].store(number, std::memory_order_release);
        // An earlier piece not checked yet is waited for as long as a check
        // takes; then (its thread may have been put aside by the system) it
        // is checked here too: a check only reads, and gives every thread
        // the same answer.
        bool allChecked = true;
        for (std::size_t earlier = checkedPrefix.load(std::memory_order_acquire); earlier < piece; ++earlier)
            if (checked[earlier].load(std::memory_order_acquire) != number && !waitedFor(checked[earlier], number))
            {
                if (firstLoud.load(std::memory_order_acquire) < begin)
                {
                    allChecked = false; // nothing of this piece is updated in this loop
                    break;
                }
                const std::size_t from = earlier * updateGrain;
                const std::size_t found = check(from, std::min(from + updateGrain, count), false);
                if (found < from + updateGrain && found < count)
                    lowerFirstLoud(found);
                checked[earlier].store(number, std::memory_order_release);
            }
        for (std::size_t known = checkedPrefix.load(std::memory_order_relaxed);
             allChecked && known < piece + 1 &&
             !checkedPrefix.compare_exchange_weak(known, piece + 1, std::memory_order_acq_rel);)
        {
        }
        const std::size_t stop = std::min(end, firstLoud.load(std::memory_order_acquire));
        if (stop <= begin)
            return;

        const std::uint64_t shortAtStart = CubeNode::shortUpdatesOnThisThread();
        Ogre::AxisAlignedBox bounds;
        bool sawNaN = false;
        std::uint64_t done = 0;
        for (std::size_t i = begin; i < stop; ++i)
        {
            // What the check did not bring near.
            if (i + 2 * lookAhead < stop)
                CubeNode::prefetchForUpdate(walk[i + 2 * lookAhead]);
            if (i + lookAhead < stop)
                CubeNode::prefetchEntityForUpdate(walk[i + lookAhead]);
            auto* child = static_cast<Ogre::SceneNode*>(walk[i]);
            if (!skipping || !skip[i])
            {
                child->_update(true, parentChanged);
                ++done;
            }
            if (!merge && !testView)
                continue;
            const Ogre::AxisAlignedBox& box = child->_getWorldAABB();
            if (testView)
                seen[listIndex ? listIndex[i] : i] = insideView(view.planes, view.infiniteFar, box);
            if (box.isFinite())
                sawNaN = sawNaN || box.getMinimum().isNaN() || box.getMaximum().isNaN();
            bounds.merge(box);
        }
        merged[piece] = bounds;
        if (sawNaN)
            nan.store(true, std::memory_order_relaxed);
        updated.value.fetch_add(done, std::memory_order_relaxed);
        shortWay.value.fetch_add(CubeNode::shortUpdatesOnThisThread() - shortAtStart, std::memory_order_relaxed);
        if (std::this_thread::get_id() != caller)
            onWorkers.value.fetch_add(1, std::memory_order_relaxed);
    };
    pool.forEach(count, updateGrain, body);
    counters.childrenUpdatedShared += updated.value.load(std::memory_order_relaxed);
    counters.shortNodeUpdates += shortWay.value.load(std::memory_order_relaxed);
    counters.piecesOnWorkers += onWorkers.value.load(std::memory_order_relaxed);
    notANumber = nan.load(std::memory_order_relaxed);
    return firstLoud.load(std::memory_order_relaxed);
}

void ParallelRootNode::findVisibleObjects(Ogre::Camera* camera, Ogre::RenderQueue* queue,
                                          Ogre::VisibleObjectsBoundsInfo* visibleBounds, bool displayNodes,
                                          bool onlyShadowCasters)
{
    if (!runsThreaded() || mChildren.size() <= cullGrain || !cullsInParallel(*camera))
    {
        _findVisibleObjects(camera, queue, visibleBounds, true, displayNodes, onlyShadowCasters);
        return;
    }
    // The engine's steps for this node, in its order: the test of its bounds,
    // its own objects into the queue, its children, then its debug drawing.
    // This test also brings the camera's planes up to date, here, before the
    // threads read them.
    if (!camera->isVisible(mWorldAABB))
        return;
    for (Ogre::MovableObject* object : mObjectsByName)
        queue->processVisibleObject(object, camera, onlyShadowCasters, visibleBounds);

    // The test of a child's bounds against the view's planes only reads the
    // two; the visible children are then searched on this thread in the
    // engine's order, so the render queue is filled as the engine fills it.
    // The update that came before may have tested them already.
    const View view = viewOf(*camera);
    const std::size_t count = mChildren.size();
    Ogre::Node* const* children = mChildren.data();
    reusedAnswers = updateTestedView(view);
    ++counters.searchesShared;
    counters.searchesReusingAnswers += reusedAnswers;
    if (!reusedAnswers)
    {
        if (visible.size() < count)
            visible.resize(count);
        unsigned char* seen = visible.data();
        auto body = [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                seen[i] = insideView(view.planes, view.infiniteFar,
                                     static_cast<Ogre::SceneNode*>(children[i])->_getWorldAABB());
        };
        pool.forEach(count, cullGrain, body);
        // Until the children's bounds change, a search with the same view
        // (the next frame of a still field and camera) has its answers here.
        testedView = view;
        testedChildren = count;
    }
    const unsigned char* seen = visible.data();
    VisibleEntityQueue* const taker = entityQueue;
    if (taker)
        taker->searchBegins(camera, queue, visibleBounds, onlyShadowCasters);
    for (std::size_t i = 0; i < count; ++i)
    {
        if (!seen[i])
            continue;
        auto* child = static_cast<Ogre::SceneNode*>(children[i]);
        if (!isPlainSceneNode(*child))
        {
            // A node of its own kind may search its own way, and tests itself.
            if (taker)
                taker->interrupt();
            child->_findVisibleObjects(camera, queue, visibleBounds, true, displayNodes, onlyShadowCasters);
            continue;
        }
        // The rest of the engine's search of a child whose bounds are in
        // view, which the test above has told: its objects into the queue,
        // its children, its debug drawing.
        const CubeNode* cube = taker ? CubeNode::of(child) : nullptr;
        Ogre::Entity* entity = cube ? cube->plainEntity() : nullptr;
        if (!entity || !taker->take(*entity))
        {
            if (taker)
                taker->interrupt();
            for (Ogre::MovableObject* object : child->getAttachedObjects())
                queue->processVisibleObject(object, camera, onlyShadowCasters, visibleBounds);
        }
        for (Ogre::Node* grandchild : child->getChildren())
            static_cast<Ogre::SceneNode*>(grandchild)
                ->_findVisibleObjects(camera, queue, visibleBounds, true, displayNodes, onlyShadowCasters);
        if (mCreator && mCreator->getDebugDrawer())
            mCreator->getDebugDrawer()->drawSceneNode(child);
    }
    if (taker)
        taker->searchEnds(pool);
    if (mCreator && mCreator->getDebugDrawer())
        mCreator->getDebugDrawer()->drawSceneNode(this);
}

// ---------------------------------------------------------------------------

const Ogre::String ParallelSceneManager::typeName = "ParallelSceneManager";

ParallelSceneManager::ParallelSceneManager(const Ogre::String& instanceName)
    : SceneManager(instanceName)
{
    // The engine makes the root on first use; this one is made first.
    auto rootNode = std::make_unique<ParallelRootNode>(this, "Ogre/SceneRoot", workerPool, pathCounters);
    parallelRoot = rootNode.get();
    mSceneRoot = std::move(rootNode);
    mSceneRoot->_notifyRootNode();
    turnPass = std::make_unique<TurnPass>(*parallelRoot, workerPool, pathCounters, entityPages);
}

ParallelSceneManager::~ParallelSceneManager() = default;

Ogre::SceneNode* ParallelSceneManager::createSceneNodeImpl()
{
    return new (nodeBlocks) CubeNode(this, Ogre::BLANKSTRING);
}

Ogre::SceneNode* ParallelSceneManager::createSceneNodeImpl(const Ogre::String& name)
{
    return new (nodeBlocks) CubeNode(this, name);
}

void ParallelSceneManager::registerWith(Ogre::Root& root)
{
    for (const Ogre::SceneManagerMetaData* known : root.getSceneManagerMetaData())
        if (known->typeName == typeName)
            return;
    root.addSceneManagerFactory(&factory);
}

void ParallelSceneManager::_updateSceneGraph(Ogre::Camera* camera)
{
    if (!runsThreaded())
    {
        SceneManager::_updateSceneGraph(camera);
        return;
    }
    parallelRoot->setUpdateCamera(camera);
    SceneManager::_updateSceneGraph(camera);
    parallelRoot->setUpdateCamera(nullptr);
}

void ParallelSceneManager::_findVisibleObjects(Ogre::Camera* camera, Ogre::VisibleObjectsBoundsInfo* visibleBounds,
                                               bool onlyShadowCasters)
{
    if (getRootSceneNode() != parallelRoot || !runsThreaded())
    {
        SceneManager::_findVisibleObjects(camera, visibleBounds, onlyShadowCasters);
        return;
    }
    parallelRoot->findVisibleObjects(camera, getRenderQueue(), visibleBounds, getDisplaySceneNodes(),
                                     onlyShadowCasters);
}

}
