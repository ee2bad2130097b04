# Sourced by the scripts: the shipped gauges from gauges.txt, as `gauge_dirs` (their folders)
# and `gauge_names` (each one's file name, the first word of the gauge() call in its gauge.cmake).
gauge_dirs=()
gauge_names=()
while read -r line; do
    line=${line%%#*}
    line=${line//[[:space:]]/}
    [[ -z $line ]] && continue
    name=$(sed -n 's/^gauge(\([A-Za-z0-9]*\).*/\1/p' "$line/gauge.cmake")
    if [[ -z $name ]]; then
        echo "gauges.txt: $line/gauge.cmake declares no gauge" >&2
        exit 1
    fi
    gauge_dirs+=("$line")
    gauge_names+=("$name")
done < gauges.txt
