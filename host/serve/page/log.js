'use strict';
// What the page reads out: each gauge's lit texts, the model's variables, the event log, how
// much of the session is recorded.

function updateVars(vars) {
  const body = document.querySelector('#vars tbody');
  body.replaceChildren(...vars.map(v => {
    const tr = document.createElement('tr');
    tr.dataset.token = v.token;
    const value = v.bcd !== undefined ? `${v.text} (BCD ${v.bcd})` : v.text;
    for (const text of [v.token, v.name, value]) {
      const td = document.createElement('td');
      td.textContent = text;
      tr.appendChild(td);
    }
    tr.title = v.what;
    return tr;
  }));
  document.querySelector('#vars-box summary').textContent = `Model variables (${vars.length})`;
}

// Only what a person could read on the gauge: texts in sight, nothing from a dark screen.
function updateReadouts(gauges) {
  const root = document.getElementById('readouts');
  root.replaceChildren(...gauges.map(g => {
    const div = document.createElement('div');
    div.className = 'readout';
    div.dataset.gauge = g.index;
    const texts = g.texts.filter(t => t.in_sight).map(t => t.text.trim()).filter(t => t !== '');
    div.append(`${g.label}: `);
    if (g.failure) div.append(`STOPPED: ${g.failure}`);
    else if (texts.length) div.append(texts.join('  '));
    else {
      const dark = document.createElement('span');
      dark.className = 'dark';
      dark.textContent = 'screen dark';
      div.append(dark);
    }
    return div;
  }));
}

function updateLog(entries) {
  const list = document.getElementById('log');
  for (const e of entries) {
    if (e.seq <= view.lastLog) continue;
    view.lastLog = e.seq;
    const li = document.createElement('li');
    li.className = e.kind;
    li.value = e.seq;
    li.textContent = `[${e.tick}] ${e.text}`;
    list.prepend(li);
  }
  while (list.children.length > 300) list.lastChild.remove();
}

// The session is recorded from its start, up to a limit; the links download it.
function updateRecording(recording) {
  if (!recording) return;
  view.recordedTicks = recording.ticks;
  const seconds = (recording.ticks / view.ticksPerSecond).toFixed(1);
  document.getElementById('recording-length').textContent =
    `${recording.ticks} ticks (${seconds} s) recorded${recording.stopped ? ', then stopped' : ''}`;
  const stopped = document.getElementById('recording-stopped');
  stopped.hidden = !recording.stopped;
  stopped.textContent = recording.stopped ? `Recording stopped: ${recording.stop_reason}` : '';
}

// Both files of a pair must end at the same tick while the session runs on: the first link
// clicked fixes the tick, the other follows it; clicking a link already taken starts a new pair.
const recordingLinks = { 'recording-script': '/api/recording/script', 'recording-expected': '/api/recording/expected' };
const recordingCut = { ticks: null, taken: new Set() };

function setupRecordingLinks() {
  for (const id of Object.keys(recordingLinks)) {
    document.getElementById(id).addEventListener('click', () => {
      if (recordingCut.ticks === null || recordingCut.taken.has(id)) {
        recordingCut.ticks = view.recordedTicks || null;
        recordingCut.taken.clear();
      }
      recordingCut.taken.add(id);
      const query = recordingCut.ticks ? `?ticks=${recordingCut.ticks}` : '';
      for (const [link, path] of Object.entries(recordingLinks)) document.getElementById(link).href = path + query;
      document.getElementById('recording-cut').textContent =
        recordingCut.ticks ? `Both files end at tick ${recordingCut.ticks}.` : '';
    });
  }
}
