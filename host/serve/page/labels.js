// What the page calls each model value, in the units the gauges show it in. The model keeps
// the simulator's units (ground speed in m/s); `scale` turns a model value into the shown one.

/**
 * How a start value is typed: a radio's frequency in MHz on its channel grid (kHz), the code as
 * four digits 0-7, the ADF in kHz with one decimal.
 * @typedef {{ kind: 'radio', lo: number, hi: number, step: number } | { kind: 'code' } | { kind: 'adf' }} Tuning
 * @typedef {{ label: string, short?: string, unit?: string, scale?: number, tune?: Tuning }} Label
 */

/** @type {Tuning} */ const COM = { kind: 'radio', lo: 118000, hi: 136975, step: 25 };
/** @type {Tuning} */ const NAV = { kind: 'radio', lo: 108000, hi: 117950, step: 50 };

/** @type {Record<number, Label>} */
const LABELS = {
  1: { label: 'Tick' },
  773: { label: 'Supply' },
  23: { label: 'COM 1 active', short: 'COM 1', unit: 'MHz', tune: COM },
  617: { label: 'COM 1 standby', short: 'COM 1 stby', unit: 'MHz', tune: COM },
  870: { label: 'COM 2 active', short: 'COM 2', unit: 'MHz', tune: COM },
  871: { label: 'COM 2 standby', short: 'COM 2 stby', unit: 'MHz', tune: COM },
  24: { label: 'NAV 1 active', short: 'NAV 1', unit: 'MHz', tune: NAV },
  872: { label: 'NAV 1 standby', short: 'NAV 1 stby', unit: 'MHz', tune: NAV },
  27: { label: 'NAV 2 active', short: 'NAV 2', unit: 'MHz', tune: NAV },
  873: { label: 'NAV 2 standby', short: 'NAV 2 stby', unit: 'MHz', tune: NAV },
  38: { label: 'Squawk', short: 'Squawk', tune: { kind: 'code' } },
  16: { label: 'ADF frequency', short: 'ADF', unit: 'kHz', tune: { kind: 'adf' } },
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

/**
 * What was typed, in the units the model stores it in (kHz, the code's digits), or why not.
 * A 25 kHz radio shows its channels cut to 10 kHz, so "121.52" is 121.525 MHz.
 * @param {Tuning} tune @param {string} typed @returns {{ value: number } | { why: string }}
 */
export function tuned(tune, typed) {
  const text = typed.trim();
  if (tune.kind === 'code') {
    return /^[0-7]{4}$/.test(text) ? { value: Number(text) } : { why: `"${text}" is not four digits 0–7` };
  }
  if (!/^\d+(\.\d*)?$/.test(text)) return { why: `"${text}" is not a number` };
  if (tune.kind === 'adf') {
    const tenths = Math.round(Number(text) * 10);
    if (Math.abs(tenths - Number(text) * 10) > 1e-6) return { why: `${text} kHz: the ADF tunes in steps of 0.1 kHz` };
    if (tenths < 1000 || tenths > 17999) return { why: `${text} kHz is outside 100.0 – 1799.9 kHz` };
    return { value: tenths / 10 };
  }
  let khz = Math.round(Number(text) * 1000);
  if (khz % tune.step !== 0 && (khz + 5) % tune.step === 0 && tune.step === 25) khz += 5;
  const mhz = (/** @type {number} */ n) => (n / 1000).toFixed(3);
  if (khz < tune.lo || khz > tune.hi) return { why: `${text} MHz is outside ${mhz(tune.lo)} – ${mhz(tune.hi)} MHz` };
  if (khz % tune.step !== 0) return { why: `${text} MHz is not a channel: this radio tunes in steps of ${tune.step} kHz` };
  return { value: khz };
}
