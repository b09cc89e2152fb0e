/*
 * Points the shared graphics state at VGA memory, with 80 bytes per row (640 pixels at eight to
 * the byte), and fills the drawing slots; the External slots keep their values.
 */
#include "graphics/driver_table.h"

#include "graphics/pixels.h"
#include "graphics/state.h"
#include "platform/machine.h"

namespace graphics {

void InstallVgaDriver() {
    GraphicsState& s = State();
    s.ExternalOutput = 0;
    s.ExternalDriverKind = 0;
    s.VideoSegment = platform::kGraphicsSegment;
    s.BytesPerRow = 80;
    s.Table.PutPixel = &PutPixel;
    s.Table.DrawLine = &DrawLine;
    s.Table.VerticalSpan = &VerticalSpan;
    s.Table.HorizontalSpan = &HorizontalSpan;
    s.Table.FillSpan = &InterleavedFillSpan;
    s.Table.PixelAddress = &PixelAddress;
}

}  // namespace graphics
