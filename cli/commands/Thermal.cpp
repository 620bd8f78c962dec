// thermal: one frame of a THERMCAM written as a BMP file the way the thermal viewer shows it. Read All
// brings the camera's whole table, image rows included, as the auto update does for the viewer; the frame
// is then stretched over its own minimum and maximum ("Normal" and "Sequential" on) or over --range, and
// scaled to --size with the chosen resampler. The picture is written as every output file is (replaced
// atomically, links followed, devices and FIFOs written through); the output path is checked before the
// bus is touched, and a file that cannot be written is exit 2 with the system's reason.

#include "app/settings/OutputFile.h"
#include "catalogue/ModelTable.h"
#include "catalogue/selection/Selection.h"
#include "cli/CliError.h"
#include "cli/commands/Commands.h"
#include "cli/commands/DeviceCommand.h"
#include "cli/commands/ThermalOptions.h"
#include "monitors/thermal/BmpWriter.h"
#include "monitors/thermal/FrameStep.h"
#include "monitors/thermal/Resampler.h"

namespace korven::cli {
namespace {

using namespace monitors::thermal;

constexpr int kDefaultPalette = 1;  // "1234", the viewer's choice at start

template <typename T>
T optionOr(const Invocation& inv, std::string_view name, T fallback,
           std::optional<T> (*parse)(std::string_view), const std::string& what) {
    const auto text = inv.get(name);
    if (!text) return fallback;
    const auto value = parse(*text);
    if (!value) throw UsageError("--" + std::string(name) + " must be " + what + ", not '" + *text + "'.");
    return *value;
}

}  // namespace

int RunThermal(const Invocation& inv, std::ostream& out, std::ostream& /*err*/) {
    const int generation = ProtocolOption(inv);
    const std::uint32_t rate = *BaudOption(inv, true);
    const int id = IdOption(inv);
    OffsetOption(inv);
    inv.require("port");
    const std::string file = inv.require("out");
    const int palette = optionOr<int>(inv, "palette", kDefaultPalette, ParsePaletteChoice,
                                      "a palette name of the viewer or its number 0..25");
    const Kernel kernel = optionOr<Kernel>(inv, "resampler", Kernel::Box, ParseResamplerChoice,
                                           "Box, Linear, Spline, Lanczos, Mitchell or their number 0..4");
    const PictureSize size = optionOr<PictureSize>(inv, "size", PictureSize{kFrameWidth, kFrameHeight},
                                                   ParsePictureSize, "WIDTHxHEIGHT, each 1..8192");
    const std::optional<ValueRange> fixed =
        inv.has("range") ? std::optional(optionOr<ValueRange>(inv, "range", {}, ParseValueRange,
                                                              "MIN:MAX, each 0..65535"))
                         : std::nullopt;
    if (const auto problem = OutputPathProblem(file)) throw FileError(*problem + ".");

    BusConnection conn(generation);
    OpenCommandPort(conn, inv, rate);
    ops::DeviceSession view(generation, false);
    ReadDeviceOrFail(view, conn, id);
    // Only the table that the thermal viewer opens for holds the image rows (a THERMCAM under generation 3).
    const std::uint16_t model = view.image().ModelNumber();
    if (SelectionFor(generation, model).monitor != MonitorWindow::Thermal || !view.holdsOwnTable())
        throw UsageError("Device " + std::to_string(id) + " (" + std::string(LookupModelName(model)) +
                         ") has no thermal image under protocol " + std::to_string(generation) + ".");

    ThermalFrameStep step;
    step.begin(palette);
    if (fixed) step.setRange(*fixed);
    step.step(view.image().bytes, {palette, static_cast<int>(kernel), !fixed, !fixed});

    QImage picture = step.frame();
    if (size.width != kFrameWidth || size.height != kFrameHeight)
        picture = Resampler().resample(picture, QSize(size.width, size.height), kernel);
    if (std::string why; !WriteBmp(picture, file, &why)) throw FileError(why + ".");

    const ThermalFrame& frame = step.lastFrame();
    RecordOutput output(out, inv.json);
    output.write({
        {"file", file},
        {"width", std::int64_t{picture.width()}},
        {"height", std::int64_t{picture.height()}},
        {"min", std::int64_t{step.range().minval}},
        {"max", std::int64_t{step.range().maxval}},
        {"aux", frame.auxtemp},
        {"fpa", frame.fpatemp},
    });
    output.finish();
    return kExitOk;
}

}  // namespace korven::cli
