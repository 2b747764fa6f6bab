// Members of the inert families that stay inside the library.
#pragma once

int VideoRender_Delete_Internal();
