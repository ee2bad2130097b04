// The live panel: builds the page from the first state, hands each state to the parts that
// show it, and plays the click. The parts live in gauges.js, controls.js, log.js, audit.js and
// (under `serve --world`) flight.js with map.js; the link
// to the server in stream.js.
import { status, reason } from './page_status.js';
import { connect } from './stream.js';
import { panelAudio, heard } from './sound.js';
import { buildGauges, updateGauges, showPushedPicture } from './gauges.js';
import { buildControls, updateControls, updateClock, serverGone, settling } from './controls.js';
import { updateWorld } from './flight.js';
import { updateVars, updateReadouts, updateLog, updateRecording, setupRecordingLinks, showReplay } from './log.js';
import { startEditor } from './edit.js';
import { updateAudit } from './audit.js';

let built = false;
/** @type {import('./protocol.js').PanelWindow | null} */
let panelWindow = null;
/** serve --edit's gauge lines, when it runs in layout mode. @type {import('./edit.js').EditInfo | null} */
let editInfo = null;

/** @param {import('./protocol.js').State} state */
function update(state) {
  if (!built) {
    buildGauges(state.gauges, panelWindow);
    buildControls(state.vars);
    if (editInfo) startEditor(editInfo);
    built = true;
  }
  updateClock(state);
  updateGauges(state.gauges);
  heard(state.sounds);
  updateControls(state.vars);
  updateVars(state.vars);
  updateReadouts(state.gauges);
  updateLog(state.log);
  updateRecording(state.recording, state.ticks_per_second);
  updateWorld(state.world);
  updateAudit(state.audit);
  // What the browser test reads; no module reads these.
  Object.assign(window, { panelState: state });
}

// A panel.cfg window, if the server serves one, decides how the gauges are laid out: asked
// for before the first state builds them.
async function listen() {
  try {
    const res = await fetch('/api/window');
    if (res.ok) {
      const answer = /** @type {import('./protocol.js').WindowAnswer} */ (await res.json());
      panelWindow = answer.window;
      showReplay(answer.replay);
      if (answer.edit) editInfo = /** @type {import('./edit.js').EditInfo} */ (await (await fetch('/api/edit')).json());
    }
  } catch (e) {
    status('server: ' + reason(e));
  }
  connect({
    onState: state => {
      try { update(state); } catch (e) { status('page: ' + reason(e)); }
    },
    onStatus: status,
    onPicture: showPushedPicture,
    onLost: serverGone,
  });
}

Object.assign(window, { panelAudio, panelPage: { status, settling } });
setupRecordingLinks();
listen();
