#pragma once

// SDL types as the front end's headers name them; only front end sources
// include SDL itself, so no SDL header reaches the engine or the application.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
union SDL_Event;
struct _TTF_Font;
typedef struct _TTF_Font TTF_Font;
