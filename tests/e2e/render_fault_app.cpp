// A program on the application framework whose frame listener fails while
// rendering: on its third frame it throws the rendering library's exception,
// when the input devices are attached to the window. Its entry point reports
// the failure with the framework's run helper, as the demo's does, so the
// end-to-end tests can check that the error dialog still receives the user's
// key.
//
// With RENDER_FAULT_KEEP_INPUT set in the environment the entry point shows
// the same text without releasing the input before the dialog; the tests use
// that to show that the attached devices hold no grab that would keep the key
// from the dialog.

#include "ErrorBox.h"
#include "GreyListenerApp.h"
#include "RunApplication.h"

#include <Ogre.h>

#include <cstdlib>

namespace
{

class FailingListener : public Ogre::ExampleFrameListener
{
public:
    using ExampleFrameListener::ExampleFrameListener;

    bool frameRenderingQueued(const Ogre::FrameEvent& evt) override
    {
        const bool goOn = ExampleFrameListener::frameRenderingQueued(evt);
        if (++frames == 3)
            OGRE_EXCEPT(Ogre::Exception::ERR_INTERNAL_ERROR, "planned failure on the third frame",
                        "FailingListener::frameRenderingQueued");
        return goOn;
    }

private:
    int frames = 0;
};

}

int main()
{
    GreyListenerApp<FailingListener> app;
    if (!std::getenv("RENDER_FAULT_KEEP_INPUT"))
        return vantrel::runApplication(app);
    try
    {
        app.run();
    }
    catch (const Ogre::Exception&)
    {
        vantrel::platform::showErrorBox(vantrel::errorBoxTitle, vantrel::describeCurrentFailure(app));
    }
    return 0;
}
