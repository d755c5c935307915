/*
 * Lets a header name the engine's types in pointers, references and signatures without including
 * their full definitions.
 */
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
struct DrawCommand;
class LayoutRect;
class UiSystem;
class UiElement;
class UiPainter;
class Draggable;
class ImageView;
class TextureView;
class Button;
class Slider;
class Toggle;
class ToggleGroup;
class Label;
class TextField;
class DropDown;
struct DropDownItem;
class AspectFitter;
class UiScaler;
template<class... Args> class Listeners;
// With no underlying type given this fixes int, and the full definition must agree.
enum class Notify;

struct DeviceServices;
class NetworkThreads;

}
