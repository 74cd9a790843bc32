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
const char* const textureName = "FrameTimeGraph/Panel";

// The chart row (0 at the top) of a time in milliseconds.
int rowOf(double ms)
{
    return FrameTimeGraph::chartHeight - 1 - static_cast<int>(std::lround(ms * FrameTimeGraph::pixelsPerMs));
}

// A flat, unlit material over one texture, drawn one texel per pixel and
// blended over what is behind it.
MaterialPtr overlayMaterial(const String& name, const String& group)
{
    MaterialPtr material = MaterialManager::getSingleton().getByName(name, group);
    if (material)
        return material;
    material = MaterialManager::getSingleton().create(name, group);
    Pass* pass = material->getTechnique(0)->getPass(0);
    pass->setLightingEnabled(false);
    pass->setDepthCheckEnabled(false);
    pass->setDepthWriteEnabled(false);
    pass->setSceneBlending(SBT_TRANSPARENT_ALPHA);
    TextureUnitState* unit = pass->createTextureUnitState(name);
    unit->setTextureFiltering(TFO_NONE);
    unit->setTextureAddressingMode(TextureUnitState::TAM_CLAMP);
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
Real textWidth(const TextAreaOverlayElement& area, const String& text)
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
    drawPanel();
}

bool FrameTimeGraph::prepareDrawing()
{
    if (overlay)
        return true;
    overlay = OverlayManager::getSingleton().getByName(overlayName);
    panel = elementOrNull("FrameTimeGraph/Panel");
    chart = elementOrNull("FrameTimeGraph/Chart");
    if (!overlay || !panel || !chart)
    {
        overlay = nullptr;
        return false;
    }
    lines = dynamic_cast<TextAreaOverlayElement*>(elementOrNull("FrameTimeGraph/Lines"));
    figuresText = dynamic_cast<TextAreaOverlayElement*>(elementOrNull("FrameTimeGraph/Figures"));
    legend = dynamic_cast<TextAreaOverlayElement*>(elementOrNull("FrameTimeGraph/Legend"));
    // Only the panel is drawn: the chart and the texts are in its image.
    for (OverlayElement* element : {chart, static_cast<OverlayElement*>(lines),
                                    static_cast<OverlayElement*>(figuresText), static_cast<OverlayElement*>(legend)})
        if (element)
            element->hide();

    imageWidth = static_cast<int>(panel->getWidth());
    imageHeight = static_cast<int>(panel->getHeight());
    image.assign(static_cast<std::size_t>(imageWidth) * static_cast<std::size_t>(imageHeight), backdropPixel);
    chartLeft = static_cast<int>(chart->getLeft());
    chartTop = static_cast<int>(chart->getTop());
    chartRing.assign(static_cast<std::size_t>(chartWidth) * chartHeight, chartBackground.pixel);

    // The glyphs of the texts' font, read back once from its texture.
    const TextAreaOverlayElement* anyText = legend ? legend : figuresText ? figuresText : lines;
    if (anyText && anyText->getFont())
    {
        const FontPtr& font = anyText->getFont();
        font->load();
        const TexturePtr& atlas = font->getMaterial()->getTechnique(0)->getPass(0)->getTextureUnitState(0)->_getTexturePtr();
        if (atlas)
        {
            glyphsWidth = static_cast<int>(atlas->getWidth());
            glyphsHeight = static_cast<int>(atlas->getHeight());
            std::vector<std::uint32_t> texels(static_cast<std::size_t>(glyphsWidth) * static_cast<std::size_t>(glyphsHeight));
            atlas->getBuffer()->blitToMemory(PixelBox(uint32(glyphsWidth), uint32(glyphsHeight), 1, PF_A8R8G8B8, texels.data()));
            glyphs.resize(texels.size());
            std::transform(texels.begin(), texels.end(), glyphs.begin(),
                           [](std::uint32_t texel) { return static_cast<std::uint8_t>(texel >> 24); });
        }
    }

    // One texture (a power of two, of which the panel shows its own size),
    // drawn one texel per pixel and blended over the scene.
    const String& group = ResourceGroupManager::INTERNAL_RESOURCE_GROUP_NAME;
    const uint textureWidth = Bitwise::firstPO2From(uint(imageWidth)), textureHeight = Bitwise::firstPO2From(uint(imageHeight));
    texture = overlayTexture(textureName, group, textureWidth, textureHeight, TU_DYNAMIC_WRITE_ONLY);
    overlayMaterial(textureName, group);
    panel->setMaterialName(textureName, group);
    if (auto* imagePanel = dynamic_cast<PanelOverlayElement*>(panel))
        imagePanel->setUV(0, 0, Real(imageWidth) / Real(textureWidth), Real(imageHeight) / Real(textureHeight));
    figuresShown[0] = '\0';
    drawPanel();
    return true;
}

void FrameTimeGraph::fillRect(int left, int top, int right, int bottom, std::uint32_t colour)
{
    for (int y = std::max(0, top); y < std::min(imageHeight, bottom); ++y)
        for (int x = std::max(0, left); x < std::min(imageWidth, right); ++x)
            image[static_cast<std::size_t>(y) * static_cast<std::size_t>(imageWidth) + static_cast<std::size_t>(x)] = colour;
}

// The text as the text area would draw it: each glyph a quad of the area's
// character height and the glyph's width, its texels filtered bilinearly,
// laid over the image as the blended quad would be over the panel.
void FrameTimeGraph::drawText(const TextAreaOverlayElement& area, const char* text)
{
    const FontPtr& font = area.getFont();
    if (!font || glyphs.empty())
        return;
    const Real charHeight = area.getCharHeight();
    const ColourValue colour = area.getColour();
    const float red = colour.r * 255.f, green = colour.g * 255.f, blue = colour.b * 255.f;
    const auto coverage = [&](float u, float v) { // u, v in texels, bilinear
        const float fx = u - 0.5f, fy = v - 0.5f;
        const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
        const float ax = fx - float(x0), ay = fy - float(y0);
        const auto at = [&](int x, int y) {
            x = std::min(std::max(x, 0), glyphsWidth - 1);
            y = std::min(std::max(y, 0), glyphsHeight - 1);
            return float(glyphs[static_cast<std::size_t>(y) * static_cast<std::size_t>(glyphsWidth) + static_cast<std::size_t>(x)]);
        };
        return ((at(x0, y0) * (1 - ax) + at(x0 + 1, y0) * ax) * (1 - ay) +
                (at(x0, y0 + 1) * (1 - ax) + at(x0 + 1, y0 + 1) * ax) * ay) / 255.f;
    };
    const Real left = area.getLeft();
    Real x = left, top = area.getTop();
    for (const char* c = text; *c; ++c)
    {
        if (*c == '\n')
        {
            x = left;
            top += charHeight;
            continue;
        }
        if (*c == ' ')
        {
            x += area.getSpaceWidth();
            continue;
        }
        const auto code = static_cast<unsigned char>(*c);
        const Real width = font->getGlyphAspectRatio(code) * charHeight;
        const Font::UVRect& uv = font->getGlyphTexCoords(code);
        // The pixels whose centres lie inside the quad.
        const int x0 = static_cast<int>(std::ceil(x - 0.5f)), x1 = static_cast<int>(std::ceil(x + width - 0.5f));
        const int y0 = static_cast<int>(std::ceil(top - 0.5f)), y1 = static_cast<int>(std::ceil(top + charHeight - 0.5f));
        for (int py = std::max(0, y0); py < std::min(imageHeight, y1); ++py)
        {
            const float v = (uv.top + (float(py) + 0.5f - top) / charHeight * uv.height()) * float(glyphsHeight);
            for (int px = std::max(0, x0); px < std::min(imageWidth, x1); ++px)
            {
                const float u = (uv.left + (float(px) + 0.5f - x) / width * uv.width()) * float(glyphsWidth);
                const float a = coverage(u, v) * colour.a;
                if (a <= 0)
                    continue;
                std::uint32_t& pixel = image[static_cast<std::size_t>(py) * static_cast<std::size_t>(imageWidth) + static_cast<std::size_t>(px)];
                // The text over the pixel: the same colour on screen as the
                // text's quad blended over the panel's.
                const float below = float(pixel >> 24) / 255.f * (1 - a);
                const float alpha = a + below;
                const auto mix = [&](float ink, int shift) {
                    const float under = float((pixel >> shift) & 0xFFu);
                    return static_cast<std::uint32_t>(std::lround((ink * a + under * below) / alpha)) << shift;
                };
                pixel = static_cast<std::uint32_t>(std::lround(alpha * 255.f)) << 24 | mix(red, 16) | mix(green, 8) | mix(blue, 0);
            }
        }
        x += width;
    }
}

// The parts of the panel that do not change from frame to frame: its
// ground, the ticks beside the chart at the two lines with their labels, and
// the legend; then the chart and the figures over them, and all of it uploaded.
void FrameTimeGraph::drawPanel()
{
    if (!overlay)
        return;
    fillRect(0, 0, imageWidth, imageHeight, backdropPixel);
    const int chartRight = chartLeft + chartWidth;
    fillRect(chartRight, chartTop + rowOf(1000.0 / 60), chartRight + 5, chartTop + rowOf(1000.0 / 60) + 1, line60Hz.pixel);
    fillRect(chartRight, chartTop + rowOf(1000.0 / 30), chartRight + 5, chartTop + rowOf(1000.0 / 30) + 1, line30Hz.pixel);
    if (lines)
        drawText(*lines, "33.3 ms\n\n16.7 ms"); // two lines of its character height apart: 34 pixels

    // The legend: "   name   name ...", each name after a gap of three
    // spaces that holds its colour's swatch.
    if (legend && legend->getFont())
    {
        const String gap = "   ";
        const String names[] = {stageName, "scene graph", "culling", "rest (drawing)"};
        const std::uint32_t colours[] = {stageShade.pixel, sceneGraphShade.pixel, cullingShade.pixel, restShade.pixel};
        const int size = static_cast<int>(legend->getCharHeight() * 0.6f);
        const int top = static_cast<int>(legend->getTop() + (legend->getCharHeight() - Real(size)) / 2);
        String caption;
        for (int i = 0; i < 4; ++i)
        {
            const int left = static_cast<int>(legend->getLeft() + textWidth(*legend, caption));
            fillRect(left, top, left + size, top + size, colours[i]);
            caption += gap + names[i] + "  ";
        }
        drawText(*legend, caption.c_str());
    }
    if (figuresText)
        drawText(*figuresText, figuresShown);
    copyChart();
    upload(0, 0, imageWidth, imageHeight);
}

// The chart's ring into the image, oldest column at the left.
void FrameTimeGraph::copyChart()
{
    const std::size_t older = chartWidth - 1 - newestSlot; // columns right of the newest: the oldest
    for (int y = 0; y < chartHeight; ++y)
    {
        const std::uint32_t* ring = chartRing.data() + static_cast<std::size_t>(y) * chartWidth;
        std::uint32_t* row = image.data() + static_cast<std::size_t>(chartTop + y) * static_cast<std::size_t>(imageWidth) +
                             static_cast<std::size_t>(chartLeft);
        std::copy(ring + newestSlot + 1, ring + chartWidth, row);
        std::copy(ring, ring + newestSlot + 1, row + older);
    }
}

void FrameTimeGraph::upload(int left, int top, int right, int bottom)
{
    left = std::max(0, left);
    top = std::max(0, top);
    right = std::min(imageWidth, right);
    bottom = std::min(imageHeight, bottom);
    if (left >= right || top >= bottom)
        return;
    // A window into the image, uploaded as it is: the texture is dynamic and
    // of the image's format, so the engine neither converts nor copies it.
    const Box box{uint32(left), uint32(top), uint32(right), uint32(bottom)};
    PixelBox source(box, PF_A8R8G8B8, image.data());
    source.rowPitch = static_cast<std::size_t>(imageWidth);
    source.slicePitch = static_cast<std::size_t>(imageWidth) * static_cast<std::size_t>(imageHeight);
    texture->getBuffer()->blitFromMemory(source, box);
}

void FrameTimeGraph::clearChart()
{
    for (int y = 0; y < chartHeight; ++y)
    {
        std::uint32_t colour = chartBackground.pixel;
        if (y == rowOf(1000.0 / 60))
            colour = line60Hz.pixel;
        else if (y == rowOf(1000.0 / 30))
            colour = line30Hz.pixel;
        std::uint32_t* row = chartRing.data() + static_cast<std::size_t>(y) * chartWidth;
        std::fill(row, row + chartWidth, colour);
    }
    newestSlot = chartWidth - 1;
    copyChart();
    upload(chartLeft, chartTop, chartLeft + chartWidth, chartTop + chartHeight);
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
    const auto at = [&](int y) -> std::uint32_t& { return chartRing[static_cast<std::size_t>(y) * chartWidth + slot]; };
    for (int y = 0; y < chartHeight; ++y)
        at(y) = chartBackground.pixel;
    int bottom = chartHeight; // rows below this are drawn
    for (int part = 0; part < 4; ++part)
    {
        const int top = std::max(0, rowOf(tops[part]) + 1);
        for (int y = top; y < bottom; ++y)
            at(y) = colours[part];
        bottom = std::min(bottom, top);
    }
    at(rowOf(1000.0 / 60)) = line60Hz.pixel;
    at(rowOf(1000.0 / 30)) = line30Hz.pixel;
    if (rowOf(ms(frame.total)) < 0)
        at(0) = clipped.pixel;

    // The newest column at the right edge, the oldest at the left.
    newestSlot = slot;
    copyChart();
    upload(chartLeft, chartTop, chartLeft + chartWidth, chartTop + chartHeight);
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
    // Its own box of the panel, cleared and written again.
    const int left = static_cast<int>(figuresText->getLeft()), top = static_cast<int>(figuresText->getTop());
    const int right = left + static_cast<int>(figuresText->getWidth()), bottom = top + static_cast<int>(figuresText->getHeight());
    fillRect(left, top, right, bottom, backdropPixel);
    drawText(*figuresText, figuresShown);
    upload(left, top, right, bottom);
}

}
