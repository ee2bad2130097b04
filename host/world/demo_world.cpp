// `--world demo`: a few navaids around the made-up field Kestrava (XKST) in the open North
// Atlantic, where no real station is near. Every ident, name and place is invented; the
// VORs are slaved to true north (variation 0), so their radials are true bearings.
#include "host/world/navaid_file.h"

namespace host::world {

const std::string& demo_world_text() {
    static const std::string kText =
        "I\n"
        "810 Version - the gaugehost demo world: every ident, name and place in it is made up\n"
        "3  45.05000000 -40.02000000    120 11390  40     0.0 KSV  KESTRAVA VOR/DME\n"
        "12 45.05000000 -40.02000000    120 11390  40     0.0 KSV  KESTRAVA VOR/DME\n"
        "3  45.30000000 -40.60000000    400 11410  40     0.0 ORV  ORVALD VORTAC\n"
        "12 45.30000000 -40.60000000    400 11410  40     0.0 ORV  ORVALD VORTAC\n"
        "3  44.60000000 -39.40000000     60 11630  80     0.0 BRE  BRENNIC VOR\n"
        "13 45.60000000 -39.60000000    200 11720  60     0.0 HLM  HALMBERG DME\n"
        "2  44.97000000 -39.93000000    100   350  25     0.0 KE   KESTRAVA NDB\n"
        "2  45.45000000 -39.95000000    150   382  50     0.0 SOL  SOLVIK NDB\n"
        "4  45.00000000 -40.03000000    110 11030  18   270.0 IKST XKST 27 ILS-cat-I\n"
        "6  45.00000000 -39.99500000    110 11030  10 300270.0 IKST XKST 27 GS\n"
        "7  45.00000000 -39.90000000    110     0   0   270.0 ---- XKST 27 OM\n"
        "12 45.00000000 -39.99500000    110 11030  18     0.0 IKST XKST 27 DME-ILS\n"
        "99\n";
    return kText;
}

}  // namespace host::world
