'use strict';
// The page's link to the server. One event stream brings the state, the new log entries and
// each gauge's picture when it changed (at most once per tick, as soon as the tick drew it,
// ahead of the state that names it); input leaves as small posts, each carrying this page's
// id and the next sequence number, so the server applies only the newest post of each control.
// While a button is down the page sends heartbeats; hiding or leaving the page, or losing the
// stream, lets go of it.

const HEARTBEAT_MS = 250;  // the server lets go after about a second without one

const panelLink = (() => {
  const client = (crypto.randomUUID ? crypto.randomUUID()
                                    : Date.now().toString(36) + Math.random().toString(36).slice(2));
  let seq = 0;
  const held = new Set();  // gauges with a button down
  let heartbeat = null;
  let pendingLog = [];
  const pictures = [];  // by gauge: the newest picture pushed, { frame, url }

  function beatWhileHeld() {
    if (held.size > 0 && heartbeat === null) {
      heartbeat = setInterval(() => send('/api/heartbeat', {}).catch(() => {}), HEARTBEAT_MS);
    } else if (held.size === 0 && heartbeat !== null) {
      clearInterval(heartbeat);
      heartbeat = null;
    }
  }

  function track(path, body) {
    if (path !== '/api/mouse') return;
    if (body.action === 'down') held.add(body.gauge); else held.delete(body.gauge);
    beatWhileHeld();
  }

  const DOCUMENTS = ['/api/model.json'];  // posted as they are: a saved model takes no other key

  async function send(path, body) {
    track(path, body);
    const sent = DOCUMENTS.includes(path) ? body : { ...body, client, seq: ++seq };
    const res = await fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                    body: JSON.stringify(sent) });
    const text = await res.text();
    if (!res.ok) throw new Error(text.trim());
    return JSON.parse(text);
  }

  // Nothing this page holds stays held.
  function letGo() {
    if (held.size === 0) return;
    held.clear();
    beatWhileHeld();
    navigator.sendBeacon('/api/release', JSON.stringify({ client }));
  }

  // Calls onState(state) for every state the server pushes; state.log holds the entries new
  // since the previous one. onPicture(gauge) hears of each picture the moment it comes.
  function connect(onState, onStatus, onPicture) {
    const source = new EventSource('/api/events?client=' + encodeURIComponent(client));
    source.addEventListener('log', event => { pendingLog.push(...JSON.parse(event.data)); });
    source.addEventListener('picture', event => {
      const p = JSON.parse(event.data);
      pictures[p.gauge] = { frame: p.frame, url: 'data:image/png;base64,' + p.png };
      onPicture(p.gauge);
    });
    source.addEventListener('state', event => {
      const state = JSON.parse(event.data);
      state.log = pendingLog;
      pendingLog = [];
      onState(state);
    });
    source.addEventListener('open', () => onStatus(''));
    source.addEventListener('error', () => {
      held.clear();  // the server let go when the stream ended
      beatWhileHeld();
      onStatus('server: connection lost, reconnecting');
    });
    return source;
  }

  // The pushed picture of a gauge from `frame` or newer, if there is one.
  function picture(gauge, frame) {
    const p = pictures[gauge];
    return p && p.frame >= frame ? p : null;
  }

  addEventListener('pagehide', letGo);
  document.addEventListener('visibilitychange', () => { if (document.hidden) letGo(); });
  return { client, send, connect, letGo, picture };
})();
