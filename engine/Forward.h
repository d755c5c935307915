#pragma once

// Forward declarations of the engine's public types.
namespace engine {

class Object;
template<class T> class Ref;
class SceneObject;
class Component;
class Engine;
class Routine;
class Log;
struct Vec2;
struct Vec3;

struct Color;
class Texture;
class Picture;
class Material;

class DrawList;
class LayoutRect;
class UiSystem;

struct DeviceServices;
class NetworkThreads;

}
