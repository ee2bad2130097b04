# The gauge's preview pictures, sourced by scripts/previews.sh (which gives
# `render MODULE PICTURE ARGS...`, writing dist/PICTURE.png).
# Brevanolis, the COM/NAV radio stack: ON is at (370, 340); the supply (773) must be nonzero.
radio=(
    --bcd 23=1850 --bcd 617=2190      # COM1 118.50 / 121.90
    --bcd 870=2435 --bcd 871=3205     # COM2 124.35 / 132.05
    --bcd 24=1030 --bcd 872=1390      # NAV1 110.30 / 113.90
    --bcd 27=0870 --bcd 873=1580      # NAV2 108.70 / 115.80
    --set 81=275                      # heading
    --set 832=61.7                    # ground speed, m/s (120 kt)
    --set 374=7                       # minutes
    --set 31=12.4 --set 35=37         # DME distances
    --set 874=1                       # COM1 selected: COM ACT lamp
    --set 49=1 --set 58=1             # both NAV signals: NAV ACT lamp, bearings, CDI markers
    --set 550=30 --set 59=-40         # relative bearings
    --set 40=25 --set 50=-60          # course deviations
)
render Brevanolis Brevanolis-off --set 773=1 "${radio[@]}" --frames 1
render Brevanolis Brevanolis-on --set 773=1 "${radio[@]}" --frames 1 --click 370,340
