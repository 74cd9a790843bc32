// rawgl_field: the cube field drawn with plain OpenGL and nothing else, the
// yardstick of what one draw call per cube costs on this machine.
//
// The scene is the demo's: 250 x 250 cubes (24 vertices with per-face normals,
// 12 triangles, corners at +-1, scaled to 0.4 wide, 0.5 apart), lit by one
// white directional light and a dim ambient light, in an 800 x 600 window.
// With --scene plain (the default, the peer programs' scene) the cubes are
// an untextured grey; with --scene demo they wear the demo's own material
// (its texture with every mipmap level, sampled bilinearly and clamped, its
// ambient, diffuse and emissive colours), as the demo draws them. It
// is drawn with fixed-function OpenGL through GLX on an Xlib window: the
// cube's vertex and index buffers are bound once, and each cube in the view
// costs one glLoadMatrixf(view x model) and one glDrawElements. No instancing,
// no merged geometry, no engine: what remains is the GL driver's work per
// draw, the least any program that draws each cube on its own pays.
//
// In spin mode every cube turns every frame about its own Z axis by the frame
// time in radians (its orientation times that roll, as a scene graph's node
// turns), whether it is in the view or not. Each cube is tested against the
// view on its own (a sphere around it), as an engine culls; only those that
// pass are drawn.
//
//   rawgl_field [--frames N] [--warmup N] [--shot PATH] [--static]
//               [--view start|above|row] [--field N] [--scene plain|demo]
//               [--texture DDS]
//
// The view is the demo's (key V); without --view the variable PEER_VIEW names
// it, as for the peer programs that bench/run-bench and the peers' runner run
// side by side with it. It prints one JSON line: the frame time's median,
// p95, minimum and mean over the measured frames, start-up, the cubes drawn
// in the last frame and the peak resident memory.

#include "CommandLineRules.h"
#include "CubeFaces.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// ---- the scene ---------------------------------------------------------------

constexpr int width = 800, height = 600;
constexpr float spacing = 0.5f;          // cube (i, j) at (i * 0.5, 0, j * 0.5)
constexpr float scale = 0.2f;            // the unit cube (+-1) 0.4 wide
constexpr float fovYDegrees = 45.0f, nearClip = 0.1f, farClip = 300.0f;
constexpr float background = 0.241f;
constexpr float ambient = 0.1f;          // the scene's ambient light
constexpr float grey = 0.8f;             // the material's ambient and diffuse; no specular
// The demo's material: ambient white, this diffuse grey, this emissive grey.
constexpr float demoDiffuse = 0.8f, demoEmissive = 0.45f;
constexpr float pi = 3.14159265358979f;

struct Vec3
{
    float x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3 normalised(Vec3 a)
{
    const float length = std::sqrt(dot(a, a));
    return {a.x / length, a.y / length, a.z / length};
}

// Where the camera is and what it looks at, with the picture's up direction.
struct View
{
    const char* name;
    Vec3 position, target, up;
    float farClip;
};

// The demo's views (key V) over a field of `field` x `field` cubes: the start
// (at (0, 1, -1) looking at the first cube), the whole field from straight
// above with a cube's spacing around it (rows upright, up is -Z), and along a
// row at the cubes' height, between the first two rows, a little before the
// field.
bool viewNamed(const std::string& name, int field, View& view)
{
    const float last = static_cast<float>(field - 1) * spacing;
    if (name == "start")
        view = {"start", {0, 1, -1}, {0, 0, 0}, {0, 1, 0}, farClip};
    else if (name == "above")
    {
        const float centre = last / 2;
        const float aspect = static_cast<float>(width) / height;
        const float half = std::max(centre + spacing, (centre + spacing) / aspect);
        const float h = half / std::tan(fovYDegrees * pi / 360);
        view = {"above", {centre, h, centre}, {centre, 0, centre}, {0, 0, -1}, std::max(farClip, h * 1.5f)};
    }
    else if (name == "row")
        view = {"row", {spacing / 2, 0, -2 * spacing}, {spacing / 2, 0, 1}, {0, 1, 0}, farClip};
    else
        return false;
    return true;
}

// The demo's cube (see CubeFaces.h), corners at +-1: 4 vertices per face with
// the face's normal and texture corners, so that each face wears the texture
// upright as the demo's cube does; two counter-clockwise triangles per face
// seen from outside.
struct TexturedVertex
{
    float position[3], normal[3], texture[2];
};
struct TexturedCubeMesh
{
    std::array<TexturedVertex, 24> vertices;
    std::array<std::uint16_t, 36> indices;
};

TexturedCubeMesh texturedCubeMesh()
{
    using namespace vantrel::cubefaces;
    TexturedCubeMesh mesh{};
    int v = 0, k = 0;
    for (const Face& face : faces)
    {
        for (int corner = 0; corner < 4; ++corner)
        {
            TexturedVertex& vertex = mesh.vertices[v + corner];
            for (int d = 0; d < 3; ++d)
            {
                vertex.position[d] = face.normal[d] + corners[corner][0] * face.right[d] + corners[corner][1] * face.up[d];
                vertex.normal[d] = face.normal[d];
            }
            // Texture v runs downwards: the face's top edge is v = 0.
            vertex.texture[0] = (corners[corner][0] + 1) / 2;
            vertex.texture[1] = (1 - corners[corner][1]) / 2;
        }
        for (int corner : triangleCorners)
            mesh.indices[k++] = static_cast<std::uint16_t>(v + corner);
        v += 4;
    }
    return mesh;
}

// The same cube without texture coordinates, for the plain scene.
struct Vertex
{
    float position[3], normal[3];
};
struct CubeMesh
{
    std::array<Vertex, 24> vertices;
    std::array<std::uint16_t, 36> indices;
};

CubeMesh cubeMesh()
{
    const TexturedCubeMesh textured = texturedCubeMesh();
    CubeMesh mesh{};
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i)
        for (int d = 0; d < 3; ++d)
        {
            mesh.vertices[i].position[d] = textured.vertices[i].position[d];
            mesh.vertices[i].normal[d] = textured.vertices[i].normal[d];
        }
    mesh.indices = textured.indices;
    return mesh;
}

// A cube of the field: where it stands and how it is turned (w, x, y, z).
struct Cube
{
    float orientation[4];
    Vec3 position;
};

// Turns the cube about its own Z axis: orientation times the roll (c, 0, 0, s).
inline void roll(Cube& cube, float c, float s)
{
    float* q = cube.orientation;
    const float w = q[0] * c - q[3] * s, x = q[1] * c + q[2] * s, y = q[2] * c - q[1] * s,
                z = q[3] * c + q[0] * s;
    q[0] = w;
    q[1] = x;
    q[2] = y;
    q[3] = z;
}

// A rigid camera transform, rows of the rotation and the translation.
struct ViewMatrix
{
    Vec3 row[3];
    Vec3 translation;
};

ViewMatrix lookAt(const View& view)
{
    const Vec3 forward = normalised(view.target - view.position);
    const Vec3 right = normalised(cross(forward, view.up));
    const Vec3 up = cross(right, forward);
    ViewMatrix m{{right, up, {-forward.x, -forward.y, -forward.z}}, {}};
    m.translation = {-dot(right, view.position), -dot(up, view.position), dot(forward, view.position)};
    return m;
}

// view x translation x rotation x scale, column by column as glLoadMatrixf reads it.
inline void modelView(const ViewMatrix& v, const Cube& cube, float out[16])
{
    const float w = cube.orientation[0], x = cube.orientation[1], y = cube.orientation[2], z = cube.orientation[3];
    // The columns of the cube's rotation, scaled.
    const Vec3 column[3] = {{scale * (1 - 2 * (y * y + z * z)), scale * 2 * (x * y + w * z), scale * 2 * (x * z - w * y)},
                            {scale * 2 * (x * y - w * z), scale * (1 - 2 * (x * x + z * z)), scale * 2 * (y * z + w * x)},
                            {scale * 2 * (x * z + w * y), scale * 2 * (y * z - w * x), scale * (1 - 2 * (x * x + y * y))}};
    for (int c = 0; c < 3; ++c)
    {
        out[4 * c] = dot(v.row[0], column[c]);
        out[4 * c + 1] = dot(v.row[1], column[c]);
        out[4 * c + 2] = dot(v.row[2], column[c]);
        out[4 * c + 3] = 0;
    }
    out[12] = dot(v.row[0], cube.position) + v.translation.x;
    out[13] = dot(v.row[1], cube.position) + v.translation.y;
    out[14] = dot(v.row[2], cube.position) + v.translation.z;
    out[15] = 1;
}

// The perspective projection, column by column.
std::array<float, 16> projection(float viewFar)
{
    const float f = 1 / std::tan(fovYDegrees * pi / 360);
    const float aspect = static_cast<float>(width) / height;
    std::array<float, 16> p{};
    p[0] = f / aspect;
    p[5] = f;
    p[10] = (viewFar + nearClip) / (nearClip - viewFar);
    p[11] = -1;
    p[14] = 2 * viewFar * nearClip / (nearClip - viewFar);
    return p;
}

// The six planes of the view in world space (inside: dot(normal, p) + d >= 0),
// from the rows of projection x view.
struct Plane
{
    Vec3 normal;
    float d;
};

std::array<Plane, 6> viewPlanes(const std::array<float, 16>& p, const ViewMatrix& v)
{
    // clip = P x V as rows: row r of P (column-major p) times V.
    float m[4][4];
    const float view[4][4] = {{v.row[0].x, v.row[0].y, v.row[0].z, v.translation.x},
                              {v.row[1].x, v.row[1].y, v.row[1].z, v.translation.y},
                              {v.row[2].x, v.row[2].y, v.row[2].z, v.translation.z},
                              {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            m[r][c] = 0;
            for (int k = 0; k < 4; ++k)
                m[r][c] += p[4 * k + r] * view[k][c];
        }
    std::array<Plane, 6> planes{};
    for (int i = 0; i < 6; ++i)
    {
        const int axis = i / 2;
        const float sign = i % 2 ? -1.0f : 1.0f;
        const float a[4] = {m[3][0] + sign * m[axis][0], m[3][1] + sign * m[axis][1], m[3][2] + sign * m[axis][2],
                            m[3][3] + sign * m[axis][3]};
        const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        planes[i] = {{a[0] / length, a[1] / length, a[2] / length}, a[3] / length};
    }
    return planes;
}

inline bool inView(const std::array<Plane, 6>& planes, Vec3 centre, float radius)
{
    for (const Plane& plane : planes)
        if (dot(plane.normal, centre) + plane.d < -radius)
            return false;
    return true;
}

// ---- measuring ---------------------------------------------------------------

// Milliseconds since the kernel started this process (its start time in
// /proc/self/stat, in clock ticks since boot: 10 ms steps).
double processAgeMs()
{
    std::FILE* f = std::fopen("/proc/self/stat", "r");
    if (!f)
        return -1;
    char text[4096];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    const char* p = std::strrchr(text, ')'); // after "pid (name)"
    if (!p)
        return -1;
    unsigned long long start = 0;
    int field = 2;
    for (p = p + 1; *p; ++p)
        if (*p == ' ' && ++field == 22)
        {
            start = std::strtoull(p + 1, nullptr, 10);
            break;
        }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs - 1e3 * static_cast<double>(start) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double peakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

double millisecondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The value to `places` decimals, as the nearest double to that decimal.
double rounded(double value, int places)
{
    const double factor = std::pow(10.0, places);
    return std::round(value * factor) / factor;
}

// ---- the command line --------------------------------------------------------

struct Options
{
    int frames = 300, warmup = 30, field = 250;
    bool still = false;
    std::string shot, view, scene = "plain", texture = VANTREL_RAWGL_TEXTURE;
};

bool parse(int argc, char** argv, Options& options, int& exitCode)
{
    CLI::App app("The cube field drawn with plain OpenGL, one draw call per cube.", "rawgl_field");
    app.set_help_flag("-h,--help", "Print this usage and exit");
    constexpr int most = 1000000;
    vantrel::commandline::addNumber(app, "--frames", options.frames, CLI::Range(1, most),
                                    "Measured frames (default 300)");
    vantrel::commandline::addNumber(app, "--warmup", options.warmup, CLI::Range(0, most),
                                    "Frames drawn and not measured first (default 30)");
    vantrel::commandline::addNumber(app, "--field", options.field, CLI::Range(1, 1000),
                                    "N x N cubes (default 250)");
    app.add_option("--shot", options.shot, "Write the first measured frame to FILE (PNG)")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->type_name("FILE");
    vantrel::commandline::addFlag(app, "--static", options.still, "Keep the cubes still");
    app.add_option("--view", options.view,
                   "The demo's view: start, above (the whole field from straight above) or row (along a row); "
                   "default: the variable PEER_VIEW, else start")
        ->check(CLI::IsMember({"start", "above", "row"}))
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->type_name("VIEW");
    app.add_option("--scene", options.scene,
                   "The cubes' material: plain (untextured grey, the peer programs', the default) or demo (the "
                   "demo's textured material)")
        ->check(CLI::IsMember({"plain", "demo"}))
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->type_name("SCENE");
    app.add_option("--texture", options.texture,
                   "The demo's cube texture for --scene demo (default: the one in the source tree's media)")
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->type_name("DDS");
    try
    {
        app.parse(argc, argv);
    }
    catch (const CLI::CallForHelp&)
    {
        std::fputs(app.help().c_str(), stdout);
        exitCode = 0;
        return false;
    }
    catch (const CLI::ParseError& e)
    {
        std::fprintf(stderr, "rawgl_field: %s\n", vantrel::commandline::describeRefusal(app, e).c_str());
        exitCode = 2;
        return false;
    }
    if (options.view.empty())
    {
        const char* peerView = std::getenv("PEER_VIEW");
        options.view = peerView && *peerView ? peerView : "start";
    }
    return true;
}

// ---- the window ----------------------------------------------------------------

struct GlWindow
{
    Display* display = nullptr;
    ::Window window = 0;
    GLXContext context = nullptr;
    Atom deleteWindow = 0;
};

bool hasExtension(const char* extensions, const char* name)
{
    const std::size_t length = std::strlen(name);
    for (const char* p = extensions; p && (p = std::strstr(p, name)); p += length)
        if ((p == extensions || p[-1] == ' ') && (p[length] == ' ' || p[length] == 0))
            return true;
    return false;
}

// An 800 x 600 window with a double-buffered RGB context and a depth buffer,
// mapped and current, swapping without waiting for the screen.
bool openWindow(GlWindow& w)
{
    w.display = XOpenDisplay(nullptr);
    if (!w.display)
    {
        std::fputs("rawgl_field: cannot open the X display (is DISPLAY set?)\n", stderr);
        return false;
    }
    const int screen = DefaultScreen(w.display);
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                        GLX_DEPTH_SIZE, 24, None};
    XVisualInfo* visual = glXChooseVisual(w.display, screen, attributes);
    if (!visual)
    {
        std::fputs("rawgl_field: no double-buffered RGB visual with a depth buffer\n", stderr);
        return false;
    }
    const ::Window rootWindow = RootWindow(w.display, screen);
    XSetWindowAttributes set{};
    set.colormap = XCreateColormap(w.display, rootWindow, visual->visual, AllocNone);
    set.event_mask = StructureNotifyMask;
    w.window = XCreateWindow(w.display, rootWindow, 0, 0, width, height, 0, visual->depth, InputOutput,
                             visual->visual, CWColormap | CWEventMask, &set);
    XStoreName(w.display, w.window, "rawgl_field");
    w.deleteWindow = XInternAtom(w.display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(w.display, w.window, &w.deleteWindow, 1);
    w.context = glXCreateContext(w.display, visual, nullptr, True);
    XFree(visual);
    if (!w.context)
    {
        std::fputs("rawgl_field: cannot create a GL context\n", stderr);
        return false;
    }
    XMapWindow(w.display, w.window);
    for (XEvent event;;)
    {
        XNextEvent(w.display, &event);
        if (event.type == MapNotify && event.xmap.window == w.window)
            break;
    }
    glXMakeCurrent(w.display, w.window, w.context);
    const char* extensions = glXQueryExtensionsString(w.display, screen);
    if (hasExtension(extensions, "GLX_EXT_swap_control"))
    {
        const auto swapInterval = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalEXT")));
        if (swapInterval)
            swapInterval(w.display, w.window, 0);
    }
    else if (hasExtension(extensions, "GLX_MESA_swap_control"))
    {
        const auto swapInterval = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXSwapIntervalMESA")));
        if (swapInterval)
            swapInterval(0);
    }
    return true;
}

// Handles what the X server sent; false once the window was asked to close.
bool pumpEvents(const GlWindow& w)
{
    bool open = true;
    while (XPending(w.display))
    {
        XEvent event;
        XNextEvent(w.display, &event);
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == w.deleteWindow)
            open = false;
    }
    return open;
}

// The state every cube is drawn with, set once: depth test, back faces
// culled, one white directional light over a dim ambient light, the grey
// material without specular.
void setLightAndMaterial()
{
    glViewport(0, 0, width, height);
    glClearColor(background, background, background, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_NORMALIZE); // the cubes are scaled
    glEnable(GL_LIGHTING);
    const GLfloat sceneAmbient[4] = {ambient, ambient, ambient, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, sceneAmbient);
    const GLfloat white[4] = {1, 1, 1, 1}, none[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    glEnable(GL_LIGHT0);
    const GLfloat material[4] = {grey, grey, grey, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, material);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
}

// The demo's material over the plain scene's state: ambient white, diffuse
// and emissive grey, no specular, lit colour times the texture.
void setDemoMaterial(GLuint texture)
{
    const GLfloat white[4] = {1, 1, 1, 1}, diffuse[4] = {demoDiffuse, demoDiffuse, demoDiffuse, 1},
                  emissive[4] = {demoEmissive, demoEmissive, demoEmissive, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emissive);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Reads an uncompressed 24-bit DDS file (as the demo's texture is written,
// every mipmap level after the 128-byte header, B, G, R bytes) into a new
// texture object, filtered as the engine's default bilinear filtering does
// (linear within the nearest level) and clamped to its edges. 0 on failure,
// with the reason on stderr.
GLuint loadTexture(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
    {
        std::fprintf(stderr, "rawgl_field: cannot read the texture %s: %s\n", path.c_str(), std::strerror(errno));
        return 0;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
               static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    };
    constexpr std::uint32_t rgbFlag = 0x40;
    if (bytes.size() < 128 || std::memcmp(bytes.data(), "DDS ", 4) != 0 || word(4) != 124 ||
        !(word(80) & rgbFlag) || word(88) != 24 || word(92) != 0xff0000 || word(96) != 0xff00 || word(100) != 0xff)
    {
        std::fprintf(stderr, "rawgl_field: %s is not an uncompressed 24-bit DDS texture\n", path.c_str());
        return 0;
    }
    const std::uint32_t height0 = word(12), width0 = word(16), levels = std::max<std::uint32_t>(word(28), 1);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::size_t at = 128;
    for (std::uint32_t level = 0; level < levels; ++level)
    {
        const std::uint32_t w = std::max<std::uint32_t>(width0 >> level, 1), h = std::max<std::uint32_t>(height0 >> level, 1);
        const std::size_t size = std::size_t{3} * w * h;
        if (bytes.size() < at + size)
        {
            std::fprintf(stderr, "rawgl_field: %s ends before its mipmap level %u\n", path.c_str(), level);
            glDeleteTextures(1, &texture);
            return 0;
        }
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGB8, static_cast<GLsizei>(w),
                     static_cast<GLsizei>(h), 0, GL_BGR, GL_UNSIGNED_BYTE, bytes.data() + at);
        at += size;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

template <typename Function> Function glFunction(const char* name)
{
    return reinterpret_cast<Function>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// The picture just shown, written as a PNG: the back buffer read after the
// swap, as the engine reads its window for a screenshot (Mesa keeps its
// content there), rows bottom up as GL gives them.
bool writeShot(const std::string& path, std::vector<unsigned char>& pixels)
{
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    // A negative stride: the last row in memory is the image's top.
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), -3 * width, nullptr))
    {
        std::fprintf(stderr, "rawgl_field: cannot write %s: %s\n", path.c_str(), image.message);
        return false;
    }
    return true;
}

}

int main(int argc, char** argv)
{
    const Clock::time_point mainStart = Clock::now();
    Options options;
    int exitCode = 0;
    if (!parse(argc, argv, options, exitCode))
        return exitCode;
    View view{};
    if (!viewNamed(options.view, options.field, view))
    {
        std::fprintf(stderr, "rawgl_field: PEER_VIEW names no view: %s (start, above or row)\n",
                     options.view.c_str());
        return 2;
    }

    GlWindow w;
    if (!openWindow(w))
        return 1;
    const auto genBuffers = glFunction<PFNGLGENBUFFERSPROC>("glGenBuffers");
    const auto bindBuffer = glFunction<PFNGLBINDBUFFERPROC>("glBindBuffer");
    const auto bufferData = glFunction<PFNGLBUFFERDATAPROC>("glBufferData");
    if (!genBuffers || !bindBuffer || !bufferData)
    {
        std::fputs("rawgl_field: the GL driver has no vertex buffer objects\n", stderr);
        return 1;
    }

    setLightAndMaterial();
    const bool textured = options.scene == "demo";
    if (textured)
    {
        const GLuint texture = loadTexture(options.texture);
        if (!texture)
            return 1;
        setDemoMaterial(texture);
    }
    const std::array<float, 16> project = projection(view.farClip);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(project.data());
    glMatrixMode(GL_MODELVIEW);
    const ViewMatrix camera = lookAt(view);
    const GLfloat cameraMatrix[16] = {camera.row[0].x, camera.row[1].x, camera.row[2].x, 0,
                                      camera.row[0].y, camera.row[1].y, camera.row[2].y, 0,
                                      camera.row[0].z, camera.row[1].z, camera.row[2].z, 0,
                                      camera.translation.x, camera.translation.y, camera.translation.z, 1};
    glLoadMatrixf(cameraMatrix);
    // The light travels along (1, -1, -1): GL takes the direction towards it,
    // in world space under the camera's matrix.
    const float s = 1 / std::sqrt(3.0f);
    const GLfloat towardsLight[4] = {-s, s, s, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, towardsLight);

    // The cube's buffers, bound once for the whole run.
    GLuint buffers[2];
    genBuffers(2, buffers);
    bindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    bindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    if (textured)
    {
        const TexturedCubeMesh mesh = texturedCubeMesh();
        bufferData(GL_ARRAY_BUFFER, sizeof mesh.vertices, mesh.vertices.data(), GL_STATIC_DRAW);
        bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof mesh.indices, mesh.indices.data(), GL_STATIC_DRAW);
        using V = TexturedVertex;
        glVertexPointer(3, GL_FLOAT, sizeof(V), reinterpret_cast<const void*>(offsetof(V, position)));
        glNormalPointer(GL_FLOAT, sizeof(V), reinterpret_cast<const void*>(offsetof(V, normal)));
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, sizeof(V), reinterpret_cast<const void*>(offsetof(V, texture)));
    }
    else
    {
        const CubeMesh mesh = cubeMesh();
        bufferData(GL_ARRAY_BUFFER, sizeof mesh.vertices, mesh.vertices.data(), GL_STATIC_DRAW);
        bufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof mesh.indices, mesh.indices.data(), GL_STATIC_DRAW);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, position)));
        glNormalPointer(GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, normal)));
    }

    std::vector<Cube> cubes;
    cubes.reserve(static_cast<std::size_t>(options.field) * static_cast<std::size_t>(options.field));
    for (int i = 0; i < options.field; ++i)
        for (int j = 0; j < options.field; ++j)
            cubes.push_back({{1, 0, 0, 0}, {static_cast<float>(i) * spacing, 0, static_cast<float>(j) * spacing}});
    const std::array<Plane, 6> planes = viewPlanes(project, camera);
    const float radius = scale * std::sqrt(3.0f); // around the cube however it is turned

    std::vector<unsigned char> pixels(options.shot.empty() ? 0 : 3 * width * height);
    std::vector<double> frameMs;
    frameMs.reserve(static_cast<std::size_t>(options.frames));
    const int total = options.warmup + options.frames;
    double startupMs = -1, mainToFirstFrameMs = -1;
    long drawn = 0;
    Clock::time_point previous{};
    for (int frame = 0; frame < total; ++frame)
    {
        const Clock::time_point begin = Clock::now();
        // The time since the previous frame began; none before the first.
        const float dt = frame ? static_cast<float>(std::chrono::duration<double>(begin - previous).count()) : 0;
        previous = begin;
        if (!pumpEvents(w))
        {
            std::fputs("rawgl_field: the window was closed\n", stderr);
            return 1;
        }
        if (!options.still)
        {
            const float c = std::cos(dt / 2), sn = std::sin(dt / 2);
            for (Cube& cube : cubes)
                roll(cube, c, sn);
        }
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawn = 0;
        for (const Cube& cube : cubes)
        {
            if (!inView(planes, cube.position, radius))
                continue;
            GLfloat matrix[16];
            modelView(camera, cube, matrix);
            glLoadMatrixf(matrix);
            glDrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
            ++drawn;
        }
        glXSwapBuffers(w.display, w.window);
        const Clock::time_point end = Clock::now();
        if (frame == 0)
        {
            startupMs = processAgeMs();
            mainToFirstFrameMs = millisecondsBetween(mainStart, end);
        }
        if (frame >= options.warmup)
            frameMs.push_back(millisecondsBetween(begin, end));
        if (frame == options.warmup && !options.shot.empty() && !writeShot(options.shot, pixels))
            return 1;
    }

    std::vector<double> sorted = frameMs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    const std::size_t rank95 = (95 * n + 99) / 100; // nearest rank, counted from 1
    double mean = 0;
    for (double ms : sorted)
        mean += ms;
    mean /= static_cast<double>(n);
    nlohmann::ordered_json line;
    line["peer"] = "rawgl_field";
    line["mode"] = options.still ? "static" : "spin";
    line["view"] = view.name;
    line["scene"] = options.scene;
    line["cubes"] = cubes.size();
    line["frames"] = n;
    line["warmup"] = options.warmup;
    line["startup_ms"] = rounded(startupMs, 1);
    line["main_to_first_frame_ms"] = rounded(mainToFirstFrameMs, 1);
    line["frame_ms_median"] = rounded(median, 3);
    line["frame_ms_p95"] = rounded(sorted[std::max<std::size_t>(rank95, 1) - 1], 3);
    line["frame_ms_min"] = rounded(sorted.front(), 3);
    line["frame_ms_mean"] = rounded(mean, 3);
    line["fps_median"] = rounded(median > 0 ? 1000 / median : 0, 1);
    line["visible_batches"] = drawn;
    line["peak_rss_mb"] = rounded(peakResidentMb(), 1);
    line["triangles"] = drawn * 12;
    std::printf("%s\n", line.dump().c_str());

    glXMakeCurrent(w.display, None, nullptr);
    glXDestroyContext(w.display, w.context);
    XDestroyWindow(w.display, w.window);
    XCloseDisplay(w.display);
    return 0;
}
