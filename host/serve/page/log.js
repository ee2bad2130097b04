// What the page reads out: each gauge's lit texts, the model's variables, the event log, how
// much of the session is recorded, and the command that replays it.
import { labelOf } from './labels.js';

/**
 * @typedef {import('./protocol.js').Var} Var
 * @typedef {import('./protocol.js').GaugeState} GaugeState
 * @typedef {import('./protocol.js').GaugeText} GaugeText
 * @typedef {import('./protocol.js').LogEntry} LogEntry
 * @typedef {import('./protocol.js').Recording} Recording
 */

let lastLog = 0;
/** @type {number | null} */
let recordedTicks = null;
let ticksPerSecond = 18;

/** @param {Var[]} vars */
export function updateVars(vars) {
  const body = /** @type {HTMLElement} */ (document.querySelector('#vars tbody'));
  body.replaceChildren(...vars.map(v => {
    const tr = document.createElement('tr');
    tr.dataset.token = String(v.token);
    const value = v.bcd !== undefined ? `${v.text} (BCD ${v.bcd})` : v.text;
    for (const text of [String(v.token), `${labelOf(v.token, v.name).label} (${v.name})`, value]) {
      const td = document.createElement('td');
      td.textContent = text;
      tr.appendChild(td);
    }
    tr.title = v.what;
    return tr;
  }));
  const summary = /** @type {HTMLElement} */ (document.querySelector('#vars-box summary'));
  summary.textContent = `Model variables (${vars.length})`;
}

/** A readout as the gauge shows it, named: "COM 1 122.80 MHz". @param {GaugeText} t */
function readoutText(t) {
  const l = labelOf(t.token, '');
  const text = t.text.trim();
  if (!l.short) return text;
  const unit = !l.unit || /[a-z]/i.test(text) ? '' : l.unit === '°' ? l.unit : ' ' + l.unit;
  return `${l.short} ${text}${unit}`;
}

// Only what a person could read on the gauge: texts in sight, nothing from a dark screen.
/** @param {GaugeState[]} gauges */
export function updateReadouts(gauges) {
  const root = /** @type {HTMLElement} */ (document.getElementById('readouts'));
  root.replaceChildren(...gauges.map(g => {
    const div = document.createElement('div');
    div.className = 'readout';
    div.dataset.gauge = String(g.index);
    const texts = g.texts.filter(t => t.in_sight && t.text.trim() !== '');
    div.append(`${g.label}: `);
    if (g.failure) div.append(`STOPPED: ${g.failure}`);
    else if (texts.length) {
      texts.forEach((t, i) => {
        const span = document.createElement('span');
        span.className = 'reading';
        span.dataset.token = String(t.token);
        span.textContent = readoutText(t);
        div.append(...(i > 0 ? [' · ', span] : [span]));
      });
    } else {
      const dark = document.createElement('span');
      dark.className = 'dark';
      dark.textContent = 'screen dark';
      div.append(dark);
    }
    return div;
  }));
}

/** @param {LogEntry[]} entries */
export function updateLog(entries) {
  const list = /** @type {HTMLElement} */ (document.getElementById('log'));
  for (const e of entries) {
    if (e.seq <= lastLog) continue;
    lastLog = e.seq;
    const li = document.createElement('li');
    li.className = e.kind;
    li.value = e.seq;
    li.textContent = `[${e.tick}] ${e.text}`;
    list.prepend(li);
  }
  while (list.children.length > 300) list.lastChild?.remove();
}

// The session is recorded from its start, up to a limit; the links download it.
/** @param {Recording} recording @param {number} rate ticks per second */
export function updateRecording(recording, rate) {
  if (!recording) return;
  ticksPerSecond = rate || ticksPerSecond;
  recordedTicks = recording.ticks;
  const seconds = (recording.ticks / ticksPerSecond).toFixed(1);
  const length = /** @type {HTMLElement} */ (document.getElementById('recording-length'));
  length.textContent = `${recording.ticks} ticks (${seconds} s) recorded${recording.stopped ? ', then stopped' : ''}`;
  const stopped = /** @type {HTMLElement} */ (document.getElementById('recording-stopped'));
  stopped.hidden = !recording.stopped;
  stopped.textContent = recording.stopped ? `Recording stopped: ${recording.stop_reason}` : '';
}

/** The run command, before its script, that replays a recording of this panel. @param {string} command */
export function showReplay(command) {
  const line = /** @type {HTMLElement} */ (document.getElementById('replay'));
  line.textContent = `${command} session.txt --expect session.expected`;
}

// Both files of a pair must end at the same tick while the session runs on: the first link
// clicked fixes the tick, the other follows it; clicking a link already taken starts a new pair.
const recordingLinks = { 'recording-script': '/api/recording/script', 'recording-expected': '/api/recording/expected' };
/** @type {{ ticks: number | null, taken: Set<string> }} */
const recordingCut = { ticks: null, taken: new Set() };

export function setupRecordingLinks() {
  for (const id of Object.keys(recordingLinks)) {
    /** @type {HTMLElement} */ (document.getElementById(id)).addEventListener('click', () => {
      if (recordingCut.ticks === null || recordingCut.taken.has(id)) {
        recordingCut.ticks = recordedTicks || null;
        recordingCut.taken.clear();
      }
      recordingCut.taken.add(id);
      const query = recordingCut.ticks ? `?ticks=${recordingCut.ticks}` : '';
      for (const [link, path] of Object.entries(recordingLinks))
        /** @type {HTMLAnchorElement} */ (document.getElementById(link)).href = path + query;
      /** @type {HTMLElement} */ (document.getElementById('recording-cut')).textContent =
        recordingCut.ticks ? `Both files end at tick ${recordingCut.ticks}.` : '';
    });
  }
}
