/*
 * Builds the application from the options, then leaves the run and its exit code to
 * runApplication.
 */
#include "RunDemo.h"

#include "RunApplication.h"
#include "VantrelApp.h"

int runDemo(const DemoOptions& options, const std::string& startHint)
{
    VantrelApp app(options.field, options.threads);
    app.setAskForSettings(options.settings);
    app.setStartHint(startHint);
    return vantrel::runApplication(app);
}
