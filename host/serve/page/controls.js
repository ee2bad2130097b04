// The model's page controls (flags as check boxes, values taken on Enter or when the box is
// left, shown back as the model holds them, each in the unit the gauge shows) and the session:
// pause, step, reset, save, load.
import { status, reason, failed } from './page_status.js';
import { send } from './stream.js';
import { labelOf, withUnit, shown, modelled, tuned } from './labels.js';

/**
 * @typedef {import('./protocol.js').Var} Var
 * @typedef {Var & { settable: true }} SettableVar
 * @typedef {import('./protocol.js').State} State
 */

/** @param {number} v */
function formatNumber(v) { return String(Math.round(v * 1000) / 1000); }

// A control the page just set ignores states for a moment: one asked for before the set took
// effect would put the old value back.
const SETTLE_MS = 400;
/** @type {Map<number | string, number>} token -> time until which states leave the control alone */
export const settling = new Map();

/** @type {number | null} the box being typed in */
let editing = null;
let paused = false;
/** @type {Map<number, number>} token -> the model's value in the newest state */
const modelValues = new Map();

/** @param {number} token @param {number} value */
function setModel(token, value) {
  settling.set(token, Infinity);
  return send('/api/set', { token, value })
    .finally(() => settling.set(token, performance.now() + SETTLE_MS));
}

/** @param {SettableVar} v */
function buildFlag(v) {
  const label = document.createElement('label');
  label.title = `${v.what} (token ${v.token}, ${v.name})`;
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.dataset.token = String(v.token);
  box.checked = v.value === 1;
  box.addEventListener('change', () => {
    setModel(v.token, box.checked ? 1 : 0).then(() => status(''))
      .catch((/** @type {unknown} */ e) => { failed(e); box.checked = !box.checked; });
  });
  label.append(box, ' ' + labelOf(v.token, v.name).label);
  return label;
}

/** @param {SettableVar} v */
function buildNumber(v) {
  const l = labelOf(v.token, v.name);
  const lo = shown(l, v.min), hi = shown(l, v.max);
  const row = document.createElement('div');
  row.className = 'control';
  const label = document.createElement('label');
  label.textContent = withUnit(l);
  label.title = `${v.what} (token ${v.token}, ${v.name})`;
  label.htmlFor = `set-${v.token}`;
  const number = document.createElement('input');
  number.type = 'number';
  number.id = `set-${v.token}`;
  number.min = String(lo); number.max = String(hi); number.step = 'any';
  number.value = formatNumber(shown(l, numberOf(v)));
  number.dataset.token = String(v.token);
  number.setAttribute('aria-label', withUnit(l));
  const range = document.createElement('span');
  range.className = 'range';
  range.textContent = `${lo} – ${hi}`;
  range.title = 'values outside are taken as the nearest end';
  // Typing only edits the box; Enter or leaving it hands the value to the model.
  number.addEventListener('input', () => { editing = v.token; });
  const commit = () => { if (editing === v.token) commitNumber(v, number); };
  number.addEventListener('keydown', event => {
    if (event.key === 'Enter') commit();
    if (event.key === 'Escape') { editing = null; number.value = formatNumber(shown(l, modelValue(v.token))); }
  });
  number.addEventListener('change', commit);
  number.addEventListener('blur', commit);
  row.append(label, number, range);
  return row;
}

/** A variable's number; NaN for one that has none (BCD). @param {Var} v */
function numberOf(v) { return v.value ?? NaN; }

/** @param {number} token */
function modelValue(token) { return modelValues.get(token) ?? NaN; }

// The newest value handed over per control: the answer to an older one, coming late, must not
// overwrite the box or the status line that a newer one has set.
/** @type {Map<number, number>} token -> number of its newest commit */
const commits = new Map();

/** @param {SettableVar} v @param {HTMLInputElement} number */
function commitNumber(v, number) {
  editing = null;
  const l = labelOf(v.token, v.name);
  const lo = shown(l, v.min), hi = shown(l, v.max);
  const mine = (commits.get(v.token) || 0) + 1;
  commits.set(v.token, mine);
  const newest = () => commits.get(v.token) === mine;
  const typed = number.value.trim() === '' ? NaN : Number(number.value);
  if (!Number.isFinite(typed)) {
    status(`${l.label}: "${number.value}" is not a number`);
    number.value = formatNumber(shown(l, modelValue(v.token)));
    return;
  }
  const value = Math.min(hi, Math.max(lo, typed));
  setModel(v.token, modelled(l, value))
    .then(r => {
      if (!newest()) return;
      const took = shown(l, r.value);
      // Typing again before the answer came: the box is the user's now.
      if (editing !== v.token) number.value = formatNumber(took);
      status(value !== typed ? `${l.label}: ${typed} is outside ${lo} – ${hi}; the model took ${took}` : '');
    })
    .catch((/** @type {unknown} */ e) => {
      if (!newest()) return;
      failed(e);
      if (editing !== v.token) number.value = formatNumber(shown(l, modelValue(v.token)));
    });
}

/** A start value's text without its unit: "118.000". @param {Var} v */
function tunedText(v) { return String(v.text).replace(/ (MHz|kHz)$/, ''); }

// A frequency, the squawk or the ADF, typed in its own units and checked before it is sent.
/** @param {Var} v */
function buildTuning(v) {
  const l = labelOf(v.token, v.name);
  const tune = /** @type {import('./labels.js').Tuning} */ (l.tune);
  const row = document.createElement('div');
  row.className = 'control';
  const label = document.createElement('label');
  label.textContent = withUnit(l);
  label.title = `${v.what} (token ${v.token}, ${v.name})`;
  label.htmlFor = `tune-${v.token}`;
  const box = document.createElement('input');
  box.type = 'text';
  box.id = `tune-${v.token}`;
  box.inputMode = tune.kind === 'code' ? 'numeric' : 'decimal';
  box.value = tunedText(v);
  box.dataset.token = String(v.token);
  box.dataset.tune = tune.kind;
  box.setAttribute('aria-label', withUnit(l));
  const hint = document.createElement('span');
  hint.className = 'range';
  hint.textContent = tune.kind === 'code' ? '0000 – 7777' : tune.kind === 'adf' ? '100.0 – 1799.9'
    : `${(tune.lo / 1000).toFixed(2)} – ${(tune.hi / 1000).toFixed(2)}`;
  box.addEventListener('input', () => { editing = v.token; box.removeAttribute('aria-invalid'); });
  const commit = () => {
    if (editing !== v.token) return;
    editing = null;
    const t = tuned(tune, box.value);
    if ('why' in t) {
      box.setAttribute('aria-invalid', 'true');
      status(`${l.label}: ${t.why}`);
      return;
    }
    setModel(v.token, t.value).then(() => status('')).catch((/** @type {unknown} */ e) => { failed(e); box.setAttribute('aria-invalid', 'true'); });
  };
  box.addEventListener('keydown', event => {
    if (event.key === 'Enter') commit();
    if (event.key === 'Escape') { editing = null; box.removeAttribute('aria-invalid'); box.value = tunedText(v); }
  });
  box.addEventListener('change', commit);
  box.addEventListener('blur', commit);
  row.append(label, box, hint);
  return row;
}

/** @param {Var[]} vars */
export function buildControls(vars) {
  /** @type {HTMLElement} */ (document.getElementById('radios')).replaceChildren(
    ...vars.filter(v => labelOf(v.token, v.name).tune).map(buildTuning));
  const settable = vars.filter(v => v.settable);
  /** @type {HTMLElement} */ (document.getElementById('flags')).replaceChildren(...settable.filter(v => v.flag).map(buildFlag));
  /** @type {HTMLElement} */ (document.getElementById('controls')).replaceChildren(...settable.filter(v => !v.flag).map(buildNumber));
  buildSessionControls();
}

/** @param {Var[]} vars */
export function updateControls(vars) {
  for (const v of vars) if (v.value !== undefined) modelValues.set(v.token, v.value);
  for (const v of vars) {
    const box = /** @type {HTMLInputElement | null} */ (document.getElementById(`tune-${v.token}`));
    if (!box || editing === v.token || box.hasAttribute('aria-invalid') || (settling.get(v.token) || 0) > performance.now()) continue;
    if (box.value !== tunedText(v)) box.value = tunedText(v);
  }
  for (const v of vars.filter(v => v.settable)) {
    const input = /** @type {HTMLInputElement | null} */ (document.querySelector(`#side-controls input[data-token="${v.token}"]`));
    if (!input || (settling.get(v.token) || 0) > performance.now()) continue;
    const l = labelOf(v.token, v.name);
    if (v.flag) input.checked = v.value === 1;
    else if (editing !== v.token && Number(input.value) !== shown(l, numberOf(v))) input.value = formatNumber(shown(l, numberOf(v)));
  }
}

/** @param {string} id */
function element(id) { return /** @type {HTMLInputElement} */ (document.getElementById(id)); }

function buildSessionControls() {
  element('supply').addEventListener('change', event => {
    send('/api/supply', { on: /** @type {HTMLInputElement} */ (event.target).checked }).catch(failed);
  });
  element('pause').addEventListener('click', () => {
    settling.set('clock', Infinity);
    send('/api/clock', { paused: !paused }).then(r => showClock(r.paused)).catch(failed)
      .finally(() => settling.set('clock', performance.now() + SETTLE_MS));
  });
  element('step').addEventListener('click', () => {
    send('/api/step', {}).catch(failed);
  });
  element('reset').addEventListener('click', () => {
    send('/api/reset', {}).then(() => status('model reset')).catch(failed);
  });
  const load = element('load'), file = element('load-file');
  load.addEventListener('keydown', event => {
    if (event.key === 'Enter' || event.key === ' ') { event.preventDefault(); file.click(); }
  });
  file.addEventListener('change', async () => {
    const chosen = file.files?.[0];
    file.value = '';
    if (!chosen) return;
    try {
      /** @type {unknown} */
      let saved;
      try { saved = JSON.parse(await chosen.text()); } catch { throw new Error(`${chosen.name} is not JSON`); }
      await send('/api/model.json', saved);
      status(`model loaded from ${chosen.name}`);
    } catch (e) {
      status(reason(e));
    }
  });
}

/** @param {State} state */
export function updateClock(state) {
  element('clock').textContent = `tick ${state.tick} ` + (state.paused ? '(paused)' : `(${state.ticks_per_second}/s)`);
  element('supply').checked = state.supply;
  if (state.paused !== paused && !((settling.get('clock') || 0) > performance.now())) showClock(state.paused);
}

/** The server went away: the clock says so and stands until a state comes again. */
export function serverGone() {
  element('clock').textContent = 'server stopped — reconnecting';
}

/** @param {boolean} now */
function showClock(now) {
  paused = now;
  element('pause').textContent = now ? 'Run' : 'Pause';
  element('step').disabled = !now;
}
