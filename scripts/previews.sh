#!/usr/bin/env bash
# Renders preview pictures of the listed gauges into dist/ by running the real modules under the
# host emulator (build/release/host/gaugehost). Called by scripts/build.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

host=build/release/host/gaugehost
if [[ ! -x $host ]]; then
    echo "previews: $host is not built" >&2
    exit 1
fi

# Bitmaps come from the module itself; the art generator's files stand in for any it lacks.
art_dir() {
    echo "build/art/$(echo "$1" | tr '[:upper:]' '[:lower:]')"
}

# Whether the module (or the art directory) can give a picture at all.
has_bitmaps() {
    local module=$1 info
    [[ -d $(art_dir "$module") ]] && return 0
    if ! info=$("$host" info "dist/$module.gau"); then
        echo "previews: cannot load dist/$module.gau" >&2
        exit 1
    fi
    [[ $info != *"(none in the module)"* ]]
}

render() {
    local module=$1 name=$2 dir extra=()
    shift 2
    dir=$(art_dir "$module")
    [[ -d $dir ]] && extra=(--bitmaps "$dir")
    "$host" render "dist/$module.gau" -o "dist/$name.png" "${extra[@]}" "$@"
    echo "previews: dist/$name.png"
}

# --- Each listed gauge's own pictures: the previews.sh in its folder, sourced here.
source scripts/gauge_list.sh
for i in "${!gauge_names[@]}"; do
    module=${gauge_names[$i]} fragment=${gauge_dirs[$i]}/previews.sh
    if [[ ! -f $fragment ]]; then
        continue
    elif [[ ! -f dist/$module.gau ]]; then
        echo "previews: dist/$module.gau not built, skipping its previews"
    elif ! has_bitmaps "$module"; then
        echo "previews: dist/$module.gau carries no bitmaps yet, skipping its previews"
    else
        source "$fragment"
    fi
done

# --- docs/panel.cfg: both gauges in one panel window, TESMORA scaled to 204 wide. Window
# pixels: Brevanolis ON at (374, 348), TESMORA ON at (613, 88).
if [[ -f dist/Brevanolis.gau && -f dist/TESMORA.gau ]] && has_bitmaps Brevanolis && has_bitmaps TESMORA; then
    "$host" render --panel docs/panel.cfg --gauges dist -o dist/panel.png \
        --set 773=1 --tick 100 --frames 1 \
        --click gauge00:374,348 --click gauge01:613,88 \
        --bcd 23=1850 --bcd 617=2190 --bcd 870=2435 --bcd 871=3205 \
        --bcd 24=1030 --bcd 872=1390 --bcd 27=0870 --bcd 873=1580 \
        --set 81=275 --set 832=61.7 --set 374=7 --set 31=12.4 --set 35=37 --set 874=1 \
        --set 49=1 --set 58=1 --set 550=30 --set 59=-40 --set 40=25 --set 50=-60 \
        --bcd 18=0105 --bcd 16=0234 --bcd 38=1200 --set 20=1 \
        --advance 25 --advance 12
    echo "previews: dist/panel.png"
    # docs/panel-missing.cfg: the same gauges among modules that are not at hand, over a colour.
    "$host" render --panel docs/panel-missing.cfg --gauges dist -o dist/panel-missing.png \
        --set 773=1 --tick 100 --frames 1 \
        --click gauge00:374,348 --click gauge01:613,88 --bcd 23=1850 \
        --advance 25 --advance 12 2>/dev/null
    echo "previews: dist/panel-missing.png (its placeholders' warnings left out)"
else
    echo "previews: dist/Brevanolis.gau or dist/TESMORA.gau not built with its bitmaps, skipping the panel preview"
fi
