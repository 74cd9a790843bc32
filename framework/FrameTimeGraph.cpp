#include "FrameTimeGraph.h"

#include <OgreHardwarePixelBuffer.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreTechnique.h>
#include <OgreTextureManager.h>
#include <OgreTextureUnitState.h>
#include <Overlay/OgreOverlay.h>
#include <Overlay/OgreOverlayElement.h>
#include <OgreBitwise.h>
#include <Overlay/OgreFont.h>
#include <Overlay/OgreOverlayManager.h>
#include <Overlay/OgrePanelOverlayElement.h>
#include <Overlay/OgreTextAreaOverlayElement.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace Ogre
{

namespace
{
// Colours of the chart, as 0xAARRGGBB (the texture's pixel format) and for
// the legend text, which is written in the colour of its part of the columns.
struct Shade
{
    std::uint32_t pixel;
    ColourValue text;
};
Shade shade(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    return {0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b, ColourValue(r / 255.f, g / 255.f, b / 255.f)};
}
const Shade stageShade = shade(240, 150, 40);      // the application's stage: orange
const Shade sceneGraphShade = shade(80, 200, 90);  // scene-graph update: green
const Shade cullingShade = shade(70, 150, 240);    // culling and queueing: blue
const Shade restShade = shade(170, 170, 180);      // the rest: grey
const Shade chartBackground = shade(18, 20, 26);
const Shade line60Hz = shade(230, 210, 70);        // 16.7 ms
const Shade line30Hz = shade(230, 80, 80);         // 33.3 ms
const Shade clipped = shade(255, 255, 255);        // a frame taller than the chart
const std::uint32_t backdropPixel = 0xB00E121Au;   // the panel: dark blue-grey, 69 % opaque

const char* const overlayName = "FrameTimeGraph";
const char* const textureName = "FrameTimeGraph/Chart";
const char* const backdropName = "FrameTimeGraph/Backdrop";

// The chart row (0 at the top) of a time in milliseconds.
int rowOf(double ms)
{
    return FrameTimeGraph::chartHeight - 1 - static_cast<int>(std::lround(ms * FrameTimeGraph::pixelsPerMs));
}

// A flat, unlit material over one texture, drawn one texel per pixel.
MaterialPtr overlayMaterial(const String& name, const String& group, bool blended)
{
    MaterialPtr material = MaterialManager::getSingleton().getByName(name, group);
    if (material)
        return material;
    material = MaterialManager::getSingleton().create(name, group);
    Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(false);
    pass->setDepthWriteEnabled(false);
    if (blended)
        pass->setSceneBlending(SBT_TRANSPARENT_ALPHA);
    TextureUnitState* unit = pass->createTextureUnitState(name);
    unit->setTextureFiltering(TFO_NONE);
    unit->setTextureAddressingMode(blended ? TextureUnitState::TAM_CLAMP : TextureUnitState::TAM_WRAP);
    return material;
}

TexturePtr overlayTexture(const String& name, const String& group, uint width, uint height, int usage)
{
    TextureManager& textures = TextureManager::getSingleton();
    TexturePtr texture = textures.getByName(name, group);
    if (!texture || texture->getWidth() != width || texture->getHeight() != height)
    {
        if (texture)
            textures.remove(texture);
        texture = textures.createManual(name, group, TEX_TYPE_2D, width, height, 0, PF_A8R8G8B8, usage);
    }
    return texture;
}

// Width in pixels of a text as a text area draws it.
Real textWidth(TextAreaOverlayElement& area, const String& text)
{
    const FontPtr& font = area.getFont();
    Real width = 0;
    for (char c : text)
        width += c == ' ' ? area.getSpaceWidth()
                          : font->getGlyphAspectRatio(static_cast<unsigned char>(c)) * area.getCharHeight();
    return width;
}

OverlayElement* elementOrNull(const char* name)
{
    OverlayManager& overlays = OverlayManager::getSingleton();
    return overlays.hasOverlayElement(name) ? overlays.getOverlayElement(name) : nullptr;
}
}

// ---------------------------------------------------------------------------
// History

void FrameTimeHistory::add(const FrameSplit& frame)
{
    ring[next] = frame;
    next = (next + 1) % capacity;
    ++added;
}

void FrameTimeHistory::clear()
{
    next = 0;
    added = 0;
}

const FrameSplit& FrameTimeHistory::newest(std::size_t age) const
{
    return ring[(next + capacity - 1 - age % capacity) % capacity];
}

FrameTimeHistory::Figures FrameTimeHistory::figures() const
{
    const std::size_t n = size();
    Figures result;
    if (n == 0)
        return result;
    std::array<std::int64_t, capacity> sorted;
    for (std::size_t i = 0; i < n; ++i)
        sorted[i] = newest(i).total;
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
    const auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };
    // Nearest rank: the smallest value with at least that share of the values at or below it.
    const auto rank = [&](double share) {
        const std::size_t r = static_cast<std::size_t>(std::ceil(share * static_cast<double>(n)));
        return ms(sorted[std::min(n, std::max<std::size_t>(r, 1)) - 1]);
    };
    result.medianMs = n % 2 ? ms(sorted[n / 2]) : (ms(sorted[n / 2 - 1]) + ms(sorted[n / 2])) / 2;
    result.p95Ms = rank(0.95);
    result.p99Ms = rank(0.99);
    result.maxMs = ms(sorted[n - 1]);
    return result;
}

// ---------------------------------------------------------------------------
// Timing

FrameTimeGraph::FrameTimeGraph(SceneManager* manager) : sceneManager(manager)
{
}

FrameTimeGraph::~FrameTimeGraph()
{
    detach();
}

std::int64_t FrameTimeGraph::since(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
}

void FrameTimeGraph::attach()
{
    if (attached || !sceneManager)
        return;
    sceneManager->addListener(this);
    sceneManager->addRenderQueueListener(this);
    attached = true;
}

void FrameTimeGraph::detach()
{
    if (!attached)
        return;
    sceneManager->removeListener(this);
    sceneManager->removeRenderQueueListener(this);
    attached = false;
}

void FrameTimeGraph::sceneManagerDestroyed(SceneManager* source)
{
    if (source != sceneManager)
        return;
    attached = false; // its lists went with it
    sceneManager = nullptr;
}

FrameTimeGraph::StageTimer::StageTimer(FrameTimeGraph& owner)
    : graph(owner.visible ? &owner : nullptr)
{
    if (graph)
        start = Clock::now();
}

FrameTimeGraph::StageTimer::~StageTimer()
{
    if (graph)
        graph->current.stage += since(start, Clock::now());
}

void FrameTimeGraph::preUpdateSceneGraph(SceneManager*, Camera*)
{
    updateStart = Clock::now();
}

void FrameTimeGraph::postUpdateSceneGraph(SceneManager*, Camera*)
{
    current.sceneGraph += since(updateStart, Clock::now());
}

void FrameTimeGraph::preFindVisibleObjects(SceneManager*, SceneManager::IlluminationRenderStage, Viewport*)
{
    cullStart = Clock::now();
    culling = true;
    awaitingQueues = false;
}

void FrameTimeGraph::postFindVisibleObjects(SceneManager*, SceneManager::IlluminationRenderStage, Viewport*)
{
    if (!culling)
        return;
    cullEnd = Clock::now();
    current.culling += since(cullStart, cullEnd);
    culling = false;
    awaitingQueues = true;
}

void FrameTimeGraph::preRenderQueues()
{
    // The queues are full and drawing begins: what came between the search
    // and here (sorting out the queues' lights and shadows) was queueing.
    if (!awaitingQueues)
        return;
    const Clock::time_point now = Clock::now();
    current.culling += since(cullEnd, now);
    awaitingQueues = false;
}

void FrameTimeGraph::frameEnded()
{
    if (!visible)
        return;
    const Clock::time_point now = Clock::now();
    if (haveFrameStart)
    {
        current.total = since(frameStart, now);
        const std::size_t slot = frames.nextSlot();
        frames.add(current);
        drawColumn(slot, current);
        refreshFigures(now);
    }
    frameStart = now;
    haveFrameStart = true;
    current = FrameSplit();
}

// ---------------------------------------------------------------------------
// Drawing

void FrameTimeGraph::setVisible(bool show)
{
    if (show == visible)
        return;
    visible = show;
    if (show)
    {
        frames.clear();
        current = FrameSplit();
        haveFrameStart = false;
        culling = awaitingQueues = false;
        attach();
        if (prepareDrawing())
        {
            clearChart();
            overlay->show();
        }
    }
    else
    {
        detach();
        if (overlay)
            overlay->hide();
    }
}

void FrameTimeGraph::setStageName(const String& name)
{
    stageName = name;
    if (overlay)
        drawBackdrop();
}

bool FrameTimeGraph::prepareDrawing()
{
    if (overlay)
        return true;
    overlay = OverlayManager::getSingleton().getByName(overlayName);
    chart = elementOrNull("FrameTimeGraph/Chart");
    if (!overlay || !chart)
    {
        overlay = nullptr;
        return false;
    }
    figuresText = elementOrNull("FrameTimeGraph/Figures");

    panel = elementOrNull("FrameTimeGraph/Panel");
    legend = dynamic_cast<TextAreaOverlayElement*>(elementOrNull("FrameTimeGraph/Legend"));
    if (OverlayElement* lines = elementOrNull("FrameTimeGraph/Lines"))
        lines->setCaption("33.3 ms\n\n16.7 ms"); // two lines of its character height apart: 34 pixels

    // The chart: the columns crisp, and the texture window wraps round.
    const String& group = ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
    texture = overlayTexture(textureName, group, chartWidth, chartHeight, TU_DYNAMIC_WRITE_ONLY);
    MaterialPtr material = overlayMaterial(textureName, group, false);
    chart->setMaterialName(textureName, group);
    chartUnit = material->getTechnique(0)->getPass(0)->getTextureUnitState(0);

    // The panel behind it, with the legend's swatches and the lines' ticks,
    // so that the legend and the labels are one text element each.
    if (panel)
    {
        // A power-of-two texture, of which the panel shows its own size.
        const uint width = static_cast<uint>(panel->getWidth()), height = static_cast<uint>(panel->getHeight());
        const uint textureWidth = Bitwise::firstPO2From(width), textureHeight = Bitwise::firstPO2From(height);
        backdrop = overlayTexture(backdropName, group, textureWidth, textureHeight, TU_STATIC_WRITE_ONLY);
        overlayMaterial(backdropName, group, true);
        panel->setMaterialName(backdropName, group);
        if (auto* backdropPanel = dynamic_cast<PanelOverlayElement*>(panel))
            backdropPanel->setUV(0, 0, Real(width) / Real(textureWidth), Real(height) / Real(textureHeight));
    }
    drawBackdrop();
    if (figuresText)
        figuresText->setCaption("");
    figuresShown[0] = '\0';
    return true;
}

void FrameTimeGraph::drawBackdrop()
{
    if (!panel || !backdrop)
        return;
    const int width = static_cast<int>(backdrop->getWidth());
    const int height = static_cast<int>(backdrop->getHeight());
    const HardwarePixelBufferSharedPtr buffer = backdrop->getBuffer();
    const PixelBox& lock = buffer->lock(Box(0, 0, uint32(width), uint32(height)), HardwareBuffer::HBL_DISCARD);
    std::uint32_t* pixels = reinterpret_cast<std::uint32_t*>(lock.getTopLeftFrontPixelPtr());
    const auto fill = [&](int left, int top, int right, int bottom, std::uint32_t colour) {
        for (int y = std::max(0, top); y < std::min(height, bottom); ++y)
            for (int x = std::max(0, left); x < std::min(width, right); ++x)
                pixels[static_cast<std::size_t>(y) * lock.rowPitch + static_cast<std::size_t>(x)] = colour;
    };
    fill(0, 0, width, height, backdropPixel);

    // Ticks just right of the chart at the two lines.
    const int chartLeft = static_cast<int>(chart->getLeft());
    const int chartTop = static_cast<int>(chart->getTop());
    const int chartRight = chartLeft + chartWidth;
    fill(chartRight, chartTop + rowOf(1000.0 / 60), chartRight + 5, chartTop + rowOf(1000.0 / 60) + 1, line60Hz.pixel);
    fill(chartRight, chartTop + rowOf(1000.0 / 30), chartRight + 5, chartTop + rowOf(1000.0 / 30) + 1, line30Hz.pixel);

    // The legend: "   name   name ...", each name after a gap of three
    // spaces that holds its colour's swatch.
    if (legend && legend->getFont())
    {
        legend->getFont()->load();
        const String gap = "   ";
        const String names[] = {stageName, "scene graph", "culling", "rest (drawing)"};
        const std::uint32_t colours[] = {stageShade.pixel, sceneGraphShade.pixel, cullingShade.pixel, restShade.pixel};
        const int size = static_cast<int>(legend->getCharHeight() * 0.6f);
        const int top = static_cast<int>(legend->getTop() + (legend->getCharHeight() - Real(size)) / 2);
        String caption;
        for (int i = 0; i < 4; ++i)
        {
            const int left = static_cast<int>(legend->getLeft() + textWidth(*legend, caption));
            fill(left, top, left + size, top + size, colours[i]);
            caption += gap + names[i] + "  ";
        }
        legend->setCaption(caption);
    }
    buffer->unlock();
}

void FrameTimeGraph::clearChart()
{
    const HardwarePixelBufferSharedPtr buffer = texture->getBuffer();
    const PixelBox& lock = buffer->lock(Box(0, 0, chartWidth, chartHeight), HardwareBuffer::HBL_DISCARD);
    std::uint32_t* pixels = reinterpret_cast<std::uint32_t*>(lock.getTopLeftFrontPixelPtr());
    for (int y = 0; y < chartHeight; ++y)
    {
        std::uint32_t colour = chartBackground.pixel;
        if (y == rowOf(1000.0 / 60))
            colour = line60Hz.pixel;
        else if (y == rowOf(1000.0 / 30))
            colour = line30Hz.pixel;
        std::uint32_t* row = pixels + static_cast<std::size_t>(y) * lock.rowPitch;
        std::fill(row, row + chartWidth, colour);
    }
    buffer->unlock();
    chartUnit->setTextureUScroll(0);
}

void FrameTimeGraph::drawColumn(std::size_t slot, const FrameSplit& frame)
{
    if (!overlay)
        return;
    // From the bottom up: the stage, the scene graph, culling, the rest; the
    // reference lines over them; a white top pixel when the frame does not fit.
    const auto ms = [](std::int64_t ns) { return static_cast<double>(ns) / 1e6; };
    const double tops[] = {ms(frame.stage), ms(frame.stage + frame.sceneGraph),
                           ms(frame.stage + frame.sceneGraph + frame.culling), ms(frame.total)};
    const std::uint32_t colours[] = {stageShade.pixel, sceneGraphShade.pixel, cullingShade.pixel, restShade.pixel};
    std::fill(column.begin(), column.end(), chartBackground.pixel);
    int bottom = chartHeight; // rows below this are drawn
    for (int part = 0; part < 4; ++part)
    {
        const int top = std::max(0, rowOf(tops[part]) + 1);
        for (int y = top; y < bottom; ++y)
            column[static_cast<std::size_t>(y)] = colours[part];
        bottom = std::min(bottom, top);
    }
    column[static_cast<std::size_t>(rowOf(1000.0 / 60))] = line60Hz.pixel;
    column[static_cast<std::size_t>(rowOf(1000.0 / 30))] = line30Hz.pixel;
    if (rowOf(ms(frame.total)) < 0)
        column[0] = clipped.pixel;

    const PixelBox source(1, chartHeight, 1, PF_A8R8G8B8, column.data());
    const uint32 x = static_cast<uint32>(slot);
    texture->getBuffer()->blitFromMemory(source, Box(x, 0, x + 1, chartHeight));
    // The newest column at the right edge, the oldest at the left: the
    // texture slides under the panel (a texture matrix, no vertex upload).
    const Real left = static_cast<Real>(slot + 1) / chartWidth;
    chartUnit->setTextureUScroll(left);
}

void FrameTimeGraph::refreshFigures(Clock::time_point now)
{
    if (!figuresText || now - lastFigures < std::chrono::milliseconds(250))
        return;
    lastFigures = now;
    const FrameTimeHistory::Figures f = frames.figures();
    char text[sizeof figuresShown];
    std::snprintf(text, sizeof text, "median %.1f  p95 %.1f  p99 %.1f  max %.1f ms", f.medianMs, f.p95Ms,
                  f.p99Ms, f.maxMs);
    if (std::strcmp(text, figuresShown) == 0)
        return;
    std::memcpy(figuresShown, text, sizeof text);
    figuresText->setCaption(text);
}

}
