'use strict';
// The live panel: hands each state stream.js receives to update(); posts input; plays the
// click. The parts of the page live in gauges.js, controls.js and log.js.

const view = { built: false, ticksPerSecond: 18, gauges: [], heardSounds: null, lastLog: 0, editing: null, zoom: 1,
               paused: false, window: null, windowBox: null };

// Played clicks, counted so a test can see that the page really played them.
window.panelAudio = { played: 0, context: null, buffer: null };

function status(text) { document.getElementById('status').textContent = text || ''; }

function post(path, body) { return panelLink.send(path, body); }

async function audioReady() {
  const a = window.panelAudio;
  if (!a.context) {
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return a;
    a.context = new Ctx();
    const data = await (await fetch('/api/click.wav')).arrayBuffer();
    a.buffer = await a.context.decodeAudioData(data);
  }
  if (a.context.state === 'suspended') await a.context.resume();
  return a;
}

async function playClicks(count) {
  for (let i = 0; i < Math.min(count, 3); i++) {
    const a = await audioReady();
    if (a.context && a.buffer) {
      const source = a.context.createBufferSource();
      source.buffer = a.buffer;
      source.connect(a.context.destination);
      source.start(a.context.currentTime + i * 0.06);
    } else {
      new Audio('/api/click.wav').play();
    }
    a.played++;
  }
}

function heard(total) {
  if (view.heardSounds === null) { view.heardSounds = total; return; }
  if (total > view.heardSounds) {
    playClicks(total - view.heardSounds).catch(e => status('sound: ' + e.message));
    view.heardSounds = total;
  }
}

function update(state) {
  if (!view.built) {
    buildGauges(state.gauges);
    buildControls(state.vars);
    view.built = true;
  }
  updateClock(state);
  document.getElementById('supply').checked = state.supply;
  updateGauges(state.gauges);
  heard(state.sounds);
  updateControls(state.vars);
  updateVars(state.vars);
  updateReadouts(state.gauges);
  updateLog(state.log);
  view.ticksPerSecond = state.ticks_per_second || 18;
  updateRecording(state.recording);
  window.panelState = state;
}

// A panel.cfg window, if the server serves one, decides how the gauges are laid out: asked
// for before the first state builds them.
async function listen() {
  try {
    const res = await fetch('/api/window');
    if (res.ok) view.window = (await res.json()).window;
  } catch (e) {
    status('server: ' + e.message);
  }
  panelLink.connect(state => {
    try { update(state); } catch (e) { status('page: ' + e.message); }
  }, status, showPushedPicture);
}

setupRecordingLinks();
listen();
