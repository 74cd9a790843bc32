#pragma once

// The threaded scene path reaches into the engine: it reads and writes
// protected members of nodes and movable objects through member pointers,
// lays its nodes out so that a frame's work on one touches few cache lines,
// and relies on the engine deleting scene nodes with the node class's own
// operator delete. All of that was checked against one engine version alone;
// another must be checked again (the layout assertions in CubeNode.cpp and the
// start-up comparison with the engine's own scene manager) before it is let in.
#include <OgrePrerequisites.h>

#define VANTREL_CHECKED_OGRE_VERSION ((1 << 16) | (12 << 8) | 10)

#if OGRE_VERSION != VANTREL_CHECKED_OGRE_VERSION
#error "parallelscene/ reaches into OGRE's scene nodes and movable objects and has been checked on OGRE 1.12.10 only: check CubeNode, ParallelSceneManager and TurnPass against this version's headers and sources, then add it to EngineVersion.h (or build the demo without parallelscene/)"
#endif
