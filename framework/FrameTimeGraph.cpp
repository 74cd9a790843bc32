#include "FrameTimeGraph.h"

#include <OgreHardwarePixelBuffer.h>
#include <OgreLogManager.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <Overlay/OgreFont.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgrePanelOverlayElement.h>
#include <Overlay/OgreTextAreaOverlayElement.h>

#include <algorithm>
#include <cmath>

namespace vantrel
{

namespace
{
// The textures' pixel format: 0xAABBGGRR in a 32-bit word, bytes R, G, B, A
// on a little-endian machine. Every OpenGL render system takes it as it is;
// GLES2 has no format of the 0xAARRGGBB order and draws such a texture black.
constexpr Ogre::PixelFormat texelFormat = Ogre::PF_A8B8G8R8;

// The chart's colours, as texels of that format; the legend and the lines'
// labels are written in the colour of what they name.
struct Shade
{
    std::uint32_t pixel;
    Ogre::ColourValue text;
};
Shade shade(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return {0xFF000000u | std::uint32_t(b) << 16 | std::uint32_t(g) << 8 | r,
            Ogre::ColourValue(r / 255.f, g / 255.f, b / 255.f)};
}
const Shade stageShade = shade(240, 150, 40);     // the application's stage: orange
const Shade sceneGraphShade = shade(80, 200, 90); // scene-graph update: green
const Shade cullingShade = shade(70, 150, 240);   // culling and queueing: blue
const Shade restShade = shade(170, 170, 180);     // the rest: grey
const Shade chartBackground = shade(18, 20, 26);
const Shade line60Hz = shade(230, 210, 70);       // 16.7 ms
const Shade line30Hz = shade(230, 80, 80);        // 33.3 ms
const Shade clipped = shade(255, 255, 255);       // a frame taller than the chart

const char* const overlayName = "FrameTimeGraph";
const char* const chartName = "FrameTimeGraph/Chart";
const char* const legendName = "FrameTimeGraph/Legend";
const char* const legendColoursName = "FrameTimeGraph/LegendColours";
// Characters of the longest figures the text area is given room for.
constexpr std::size_t longestFigures = 95;
// The legend's lines, top to bottom, as the parts lie in a column.
const Shade* const legendShades[] = {&restShade, &cullingShade, &sceneGraphShade, &stageShade};

const struct
{
    const char* element;
    double ms;
    const Shade* shade;
} referenceLines[] = {{"FrameTimeGraph/Line30Hz", 1000.0 / 30, &line30Hz},
                      {"FrameTimeGraph/Line60Hz", 1000.0 / 60, &line60Hz}};

// The chart row (0 at the top) of a time in milliseconds.
int rowOf(double ms)
{
    return FrameTimeGraph::chartHeight - 1 - static_cast<int>(std::lround(ms * FrameTimeGraph::pixelsPerMs));
}

Ogre::OverlayElement* elementOrNull(const char* name)
{
    Ogre::OverlayManager& overlays = Ogre::OverlayManager::getSingleton();
    return overlays.hasOverlayElement(name) ? overlays.getOverlayElement(name) : nullptr;
}

// A texture of its own size in pixels, drawn one texel per pixel by a flat,
// unlit, opaque material of the same name; the chart's repeats, so that the
// texture coordinates can scroll it round.
Ogre::TexturePtr pixelTexture(const Ogre::String& name, const Ogre::String& group, Ogre::uint width, Ogre::uint height, int usage,
                        Ogre::TextureAddressingMode addressing)
{
    Ogre::TextureManager& textures = Ogre::TextureManager::getSingleton();
    Ogre::TexturePtr texture = textures.getByName(name, group);
    if (!texture)
        texture = textures.createManual(name, group, Ogre::TEX_TYPE_2D, width, height, 0, texelFormat, usage);
    if (!Ogre::MaterialManager::getSingleton().resourceExists(name, group))
    {
        Ogre::MaterialPtr material = Ogre::MaterialManager::getSingleton().create(name, group);
        Ogre::Pass* pass = material->getTechnique(0)->getPass(0);
        pass->setLightingEnabled(false);
        pass->setDepthCheckEnabled(false);
        pass->setDepthWriteEnabled(false);
        Ogre::TextureUnitState* unit = pass->createTextureUnitState(name);
        unit->setTextureFiltering(Ogre::TFO_NONE);
        unit->setTextureAddressingMode(addressing);
    }
    return texture;
}

// The top of an element in pixels from the top of the chart, whose parent
// is the element's or one of its ancestors (all measured in pixels).
Ogre::Real topFromChart(Ogre::OverlayElement& element, Ogre::OverlayElement& chart)
{
    Ogre::Real top = element.getTop() - chart.getTop();
    for (Ogre::OverlayContainer* parent = element.getParent(); parent && parent != chart.getParent();
         parent = parent->getParent())
        top += parent->getTop();
    return top;
}

// Why the chart cannot be drawn where the script puts it; null when it can.
const char* chartMisfit(Ogre::OverlayElement& element, const Ogre::PanelOverlayElement* panel)
{
    if (!panel)
        return "is not a panel";
    if (element.getMetricsMode() != Ogre::GMM_PIXELS)
        return "is not measured in pixels";
    if (element.getWidth() != FrameTimeGraph::chartWidth || element.getHeight() != FrameTimeGraph::chartHeight)
        return "is not 256 x 128 pixels, one per texel of its chart";
    const Ogre::OverlayContainer* parent = element.getParent();
    if (parent && parent->getMetricsMode() == Ogre::GMM_PIXELS &&
        (element.getLeft() < 0 || element.getTop() < 0 || element.getLeft() + element.getWidth() > parent->getWidth() ||
         element.getTop() + element.getHeight() > parent->getHeight()))
        return "does not lie inside its panel";
    return nullptr;
}

}

FrameTimeGraph::FrameTimeGraph(Ogre::SceneManager* manager) : profiler(manager)
{
}

FrameTimeGraph::~FrameTimeGraph() = default;

bool FrameTimeGraph::isDrawn() const
{
    return visible && overlay && overlay->isVisible();
}

void FrameTimeGraph::setVisible(bool show)
{
    if (show == visible)
        return;
    visible = show;
    if (show)
    {
        profiler.start();
        if (prepareDrawing())
        {
            clearChart();
            scrollTo(profiler.history().nextSlot());
            overlay->show();
        }
    }
    else
    {
        profiler.stop();
        if (overlay)
            overlay->hide();
    }
}

void FrameTimeGraph::setStageName(const Ogre::String& name)
{
    stageName = name;
    placeLegend();
}

bool FrameTimeGraph::prepareDrawing()
{
    if (overlay || refused)
        return overlay != nullptr;
    Ogre::Overlay* found = Ogre::OverlayManager::getSingleton().getByName(overlayName);
    Ogre::OverlayElement* chartElement = elementOrNull(chartName);
    if (!found || !chartElement)
        return false;
    auto* panel = dynamic_cast<Ogre::PanelOverlayElement*>(chartElement);
    if (const char* misfit = chartMisfit(*chartElement, panel))
    {
        // Refused once; the log says why, and the frames are still measured.
        refused = true;
        Ogre::LogManager::getSingleton().logWarning(Ogre::String("frame-time graph not drawn: its chart ") + chartName + " " +
                                              misfit);
        return false;
    }
    overlay = found;
    chart = panel;

    const Ogre::String& group = Ogre::ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
    texture = pixelTexture(chartName, group, chartWidth, chartHeight, Ogre::TU_DYNAMIC_WRITE_ONLY, Ogre::TAM_WRAP);
    chart->setMaterialName(chartName, group);

    // The lines' labels, each centred on its line's row: placed from the
    // chart's scale.
    for (const auto& line : referenceLines)
        if (auto* label = dynamic_cast<Ogre::TextAreaOverlayElement*>(elementOrNull(line.element)))
        {
            label->setTop(label->getTop() - topFromChart(*label, *chart) + Ogre::Real(rowOf(line.ms)) + Ogre::Real(0.5) -
                          label->getCharHeight() / 2);
            label->setColour(line.shade->text);
        }
    legend = dynamic_cast<Ogre::TextAreaOverlayElement*>(elementOrNull(legendName));
    if (legend)
    {
        // Beside the names, a bar of the parts' colours, one line of the
        // names high each (a text area's lines are its character height apart).
        if (Ogre::OverlayElement* colours = elementOrNull(legendColoursName))
        {
            std::uint32_t texels[4];
            for (std::size_t i = 0; i < 4; ++i)
                texels[i] = legendShades[i]->pixel;
            pixelTexture(legendColoursName, group, 1, 4, Ogre::TU_STATIC_WRITE_ONLY, Ogre::TAM_CLAMP)
                ->getBuffer()
                ->blitFromMemory(Ogre::PixelBox(1, 4, 1, texelFormat, texels));
            colours->setMaterialName(legendColoursName, group);
            colours->setTop(legend->getTop());
            colours->setHeight(4 * legend->getCharHeight());
        }
        placeLegend();
    }

    figures.bind(elementOrNull("FrameTimeGraph/Figures"));
    if (figures.element())
    {
        // Blank at the width of the longest figures until the first are in,
        // so that the text area's vertex buffer is made with their room on
        // the first frame drawn and a rewrite never grows it.
        CaptionText blank;
        for (std::size_t i = 0; i < longestFigures; ++i)
            blank.text(" ");
        figures.show(blank);
    }
    lastFigures = Clock::time_point();
    return true;
}

// The legend's names, one a line, in the order the parts lie in a column.
void FrameTimeGraph::placeLegend()
{
    if (legend)
        legend->setCaption("rest (drawing)\nculling\nscene graph\n" + stageName);
}

void FrameTimeGraph::clearChart()
{
    for (int y = 0; y < chartHeight; ++y)
        column[static_cast<std::size_t>(y)] = chartBackground.pixel;
    column[static_cast<std::size_t>(rowOf(1000.0 / 60))] = line60Hz.pixel;
    column[static_cast<std::size_t>(rowOf(1000.0 / 30))] = line30Hz.pixel;
    Ogre::HardwarePixelBuffer& buffer = *texture->getBuffer();
    for (std::size_t x = 0; x < std::size_t(chartWidth); ++x)
        buffer.blitFromMemory(Ogre::PixelBox(1, chartHeight, 1, texelFormat, column.data()),
                              Ogre::Box(Ogre::uint32(x), 0, Ogre::uint32(x + 1), chartHeight));
}

void FrameTimeGraph::drawColumn(std::size_t slot, const FrameSplit& frame)
{
    // From the bottom up: the stage, the scene graph, culling, the rest; the
    // reference lines over them; a white top pixel when the frame does not fit.
    const auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };
    const double tops[] = {ms(frame.stage), ms(frame.stage + frame.sceneGraph),
                           ms(frame.stage + frame.sceneGraph + frame.culling), ms(frame.total)};
    const Shade* const shades[] = {&stageShade, &sceneGraphShade, &cullingShade, &restShade};
    std::fill(column.begin(), column.end(), chartBackground.pixel);
    int bottom = chartHeight; // rows from here down are drawn
    for (int part = 0; part < 4; ++part)
    {
        const int top = std::max(0, rowOf(tops[part]) + 1);
        std::fill(column.begin() + top, column.begin() + std::max(top, bottom), shades[part]->pixel);
        bottom = std::min(bottom, top);
    }
    column[static_cast<std::size_t>(rowOf(1000.0 / 60))] = line60Hz.pixel;
    column[static_cast<std::size_t>(rowOf(1000.0 / 30))] = line30Hz.pixel;
    if (rowOf(ms(frame.total)) < 0)
        column[0] = clipped.pixel;
    // The column goes to the texture as it is: the texture is dynamic and of
    // the column's format, so the engine neither converts nor copies it.
    texture->getBuffer()->blitFromMemory(Ogre::PixelBox(1, chartHeight, 1, texelFormat, column.data()),
                                         Ogre::Box(Ogre::uint32(slot), 0, Ogre::uint32(slot + 1), chartHeight));
}

// The oldest column at the chart's left edge, the newest at its right: the
// panel shows the repeating texture from the slot after the newest on.
void FrameTimeGraph::scrollTo(std::size_t nextSlot)
{
    const Ogre::Real u = Ogre::Real(nextSlot) / Ogre::Real(chartWidth);
    chart->setUV(u, 0, u + 1, 1);
}

void FrameTimeGraph::frameEnded()
{
    const Clock::time_point now = Clock::now();
    const FrameSplit* frame = profiler.frameEnded(now);
    if (!frame || !overlay)
        return;
    const std::size_t next = profiler.history().nextSlot();
    drawColumn((next + chartWidth - 1) % chartWidth, *frame);
    scrollTo(next);
    refreshFigures(now);
}

void FrameTimeGraph::refreshFigures(Clock::time_point now)
{
    if (!figures.element() || now - lastFigures < std::chrono::milliseconds(250))
        return;
    lastFigures = now;
    const FrameTimeHistory::Figures f = profiler.history().figures();
    CaptionText text;
    text.text("median ").fixed(f.medianMs, 1).text(" ms\np95 ").fixed(f.p95Ms, 1).text(" ms\np99 ");
    text.fixed(f.p99Ms, 1).text(" ms\nmax ").fixed(f.maxMs, 1).text(" ms");
    figures.show(text); // set only when it changed
}

}
