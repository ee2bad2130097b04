/*
 * Supplies the fixed wording that gaugehost prints about itself: its name, a short summary, the
 * long help on modules, panel.cfg, examples and exit codes, and the version string. gaugehost_main
 * asks for it on each call and hands it to run_command_line beside the command table, which is
 * built separately, so adding a command there changes nothing in this text.
 */
#include "host/app/commands.h"

#include "host/tools/build_info.h"

namespace gaugehost {

// The braces fill Program by position: name, summary, long help, version. The help is
// hand-written, so a change to exit codes, panel.cfg rules or option names has to be repeated
// here.
host::cli::Program gaugehost_program() {
    // In the raw string, backslashes and line breaks print exactly as typed. The examples set 773,
    // the supply, to 1 because a supply of exactly 0.0 clears the power flag at every pre-update.
    // BCD values leave out the leading 1 of the frequency: 1850 is 118.50 and 2190 is 121.90.
    return {"gaugehost",
            "gaugehost - loads a panel gauge module, runs it as the simulator's panel host would,\n"
            "prints what it shows and draws its pictures.",
            R"(FILE is a module: a .gau (the real 32-bit module, run under emulation) or a .so (a native
build of the same source, e.g. build/release/modules/Brevanolis.so). A .so has no bitmap
resources; --bitmaps DIR supplies them as DIR/<id>.bmp (lower-case hex id, e.g. 3000.bmp),
as the art generator writes them. Bitmaps the module carries itself come first.

PANEL.CFG is an aircraft's panel.cfg: [WindowNN] sections with size_mm=W[,H], file=BMP (in
the panel folder; file_1024= and file_1024_night= with --resolution 1024 and --night),
background_color=R,G,B, position=, visible=, ident= and
gaugeNN=Module!Gauge, x, y[, w[, h[, parameter]]] (one size alone keeps the aspect ratio, an
empty field is not given). Each module is GAUGES/Module.gau, or GAUGES/Module.so (a native
build) with its bitmaps in GAUGES/Module/<id>.bmp, then the same in the panel folder; a
module may sit in a folder (Avionics\Radios!Nav1). GAUGES is --gauges DIR, by default the
`gauges` folder beside the panel folder as in the simulator. Paths that leave their folder,
or are absolute, are refused. Only the drawn window's problems are reported, each as
PANEL.CFG:LINE on stderr, errors first, then warnings; the other windows' are one summary
line. A window with errors is not drawn (exit 2); --strict treats warnings as errors.

examples:
  gaugehost info dist/Brevanolis.gau
  gaugehost render dist/Brevanolis.gau -o on.png --set 773=1 --frames 1 --click 370,340 \
      --bcd 23=1850 --bcd 617=2190 --set 81=90
  gaugehost render dist/TESMORA.gau -o test.png --set 773=1 --tick 100 --frames 1 \
      --click 380,157 --advance 25
  gaugehost run dist/Brevanolis.gau session.txt    with session.txt holding e.g.
      set 773 1
      frame
      click 370 340      # ON
      bcd 23 1850        # COM1 active 118.50
      render on.png
  gaugehost render --panel docs/panel.cfg --gauges dist -o panel.png --set 773=1 \
      --frames 1 --click gauge00:370,340
  gaugehost run --panel docs/panel.cfg --gauges dist docs/panel-session.txt > saved.txt
  gaugehost run --panel docs/panel.cfg --gauges dist docs/panel-session.txt --expect saved.txt

exit codes: 0 done (or the output or picture matches --expect), 1 the module or a file
failed, or the output or picture differs from --expect (one line on stderr), 2 bad command
line or script line (one line on stderr; SCRIPT:LINE), or a panel.cfg window with errors,
not drawn (a line for each error and warning, PANEL.CFG:LINE, then one line saying so).
)",
            version_text()};
}

}  // namespace gaugehost
