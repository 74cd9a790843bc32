#pragma once

// A render window that is not one: nothing is drawn, and it reports no custom
// attribute at all (the caller's value is left as it was). For code that must
// cope with a window other than the one it follows.

#include <OgreRenderWindow.h>

namespace testing_support
{

class FakeRenderWindow : public Ogre::RenderWindow
{
public:
    explicit FakeRenderWindow(const Ogre::String& name = "fake window")
    {
        mName = name;
        mWidth = 640;
        mHeight = 480;
        mColourDepth = 32;
    }

    void create(const Ogre::String&, unsigned int, unsigned int, bool, const Ogre::NameValuePairList*) override {}
    void destroy() override { closed = true; }
    void resize(unsigned int width, unsigned int height) override
    {
        mWidth = width;
        mHeight = height;
    }
    void reposition(int, int) override {}
    bool isClosed() const override { return closed; }
    void copyContentsToMemory(const Ogre::Box&, const Ogre::PixelBox&, FrameBuffer) override {}
    bool requiresTextureFlipping() const override { return false; }
    void getCustomAttribute(const Ogre::String&, void*) override {}

private:
    bool closed = false;
};

}
