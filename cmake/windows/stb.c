/* The stb parts the project uses, built for Windows: Debian's libstb is
   built for Linux only. */
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
