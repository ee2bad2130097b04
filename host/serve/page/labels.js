// What the page calls each model value, in the units the gauges show it in. The model keeps
// the simulator's units (ground speed in m/s); `scale` turns a model value into the shown one.

/** @typedef {{ label: string, short?: string, unit?: string, scale?: number }} Label */

/** @type {Record<number, Label>} */
const LABELS = {
  1: { label: 'Tick' },
  773: { label: 'Supply' },
  23: { label: 'COM 1 active', short: 'COM 1', unit: 'MHz' },
  617: { label: 'COM 1 standby', short: 'COM 1 stby', unit: 'MHz' },
  870: { label: 'COM 2 active', short: 'COM 2', unit: 'MHz' },
  871: { label: 'COM 2 standby', short: 'COM 2 stby', unit: 'MHz' },
  24: { label: 'NAV 1 active', short: 'NAV 1', unit: 'MHz' },
  872: { label: 'NAV 1 standby', short: 'NAV 1 stby', unit: 'MHz' },
  27: { label: 'NAV 2 active', short: 'NAV 2', unit: 'MHz' },
  873: { label: 'NAV 2 standby', short: 'NAV 2 stby', unit: 'MHz' },
  38: { label: 'Squawk', short: 'Squawk' },
  16: { label: 'ADF frequency', short: 'ADF', unit: 'kHz' },
  18: { label: 'ADF thousands and tenths', unit: 'kHz' },
  874: { label: 'COM 1 selected' },
  875: { label: 'COM 2 selected' },
  876: { label: 'Both COMs selected' },
  49: { label: 'NAV 1 signal' },
  58: { label: 'NAV 2 signal' },
  20: { label: 'ADF signal' },
  81: { label: 'Heading', short: 'HDG', unit: '°' },
  832: { label: 'Ground speed', short: 'GS', unit: 'kt', scale: 1.943844 },
  31: { label: 'DME 1 distance', short: 'DME 1', unit: 'NM' },
  32: { label: 'DME 1 speed', short: 'DME 1', unit: 'kt' },
  35: { label: 'DME 2 distance', short: 'DME 2', unit: 'NM' },
  36: { label: 'DME 2 speed', short: 'DME 2', unit: 'kt' },
  374: { label: 'Minutes', short: 'MIN', unit: 'min' },
  40: { label: 'CDI 1 deflection', unit: '−127 left … 127 right' },
  50: { label: 'CDI 2 deflection', unit: '−127 left … 127 right' },
  550: { label: 'NAV 1 bearing', short: 'NAV 1', unit: '°' },
  59: { label: 'NAV 2 bearing', short: 'NAV 2', unit: '°' },
};

/** The label of a token, its model name when the table has none. @param {number} token @param {string} name */
export function labelOf(token, name) {
  return LABELS[token] || { label: name };
}

/** A label with its unit: "Ground speed, kt". @param {Label} l */
export function withUnit(l) { return l.unit ? `${l.label}, ${l.unit}` : l.label; }

/** A model value as shown. @param {Label} l @param {number} value */
export function shown(l, value) { return l.scale ? Math.round(value * l.scale * 10) / 10 : value; }

/** A shown value back in the model's units. @param {Label} l @param {number} value */
export function modelled(l, value) { return l.scale ? value / l.scale : value; }
