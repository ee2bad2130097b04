# The gauge's preview pictures, sourced by scripts/previews.sh (which gives
# `render MODULE PICTURE ARGS...`, writing dist/PICTURE.png).
# TESMORA, the ADF/transponder: ON is at (380, 157); the self-test runs 36 ticks from switch-on.
unit=(
    --bcd 18=0105 --bcd 16=0234       # ADF 1234.5: thousands and tenths on 18, the rest on 16
    --bcd 38=1200                     # transponder code 1200
    --set 20=1                        # ADF receiving: ACT lamp
    --set 773=1 --tick 100 --frames 1
)
render TESMORA TESMORA-off "${unit[@]}"
render TESMORA TESMORA-selftest "${unit[@]}" --click 380,157 --advance 25
render TESMORA TESMORA-open "${unit[@]}" --click 380,157 --advance 25 --advance 12
