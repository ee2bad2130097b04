// The page's link to the server. One event stream brings the layout first (what never changes
// while the server runs), then each state as the members that changed, the new log entries,
// and each gauge's picture when it changed (as soon as the tick drew it, ahead of the state
// that names it); every few seconds a ping, which the page answers so the server keeps its
// stream. When the server has no stream left for this page (a 503, after which a browser's
// EventSource never tries again) the page polls /api/state, says why, and asks for a stream
// again after a wait that doubles up to half a minute. A state from another server (a restart),
// or a new layout (`serve --watch` loaded a module with another size or mouse areas), reloads
// the page: layout, log and pictures come new.
// A browser keeps at most six connections to one server, so tabs of one browser share one
// stream: the tab holding a lock opens it and passes on what it hears over a BroadcastChannel;
// when that tab closes, the next one takes the lock and opens its own.
// Input leaves as small posts, each carrying this page's id and the next sequence number, so
// the server applies only the newest post of each control. While a button is down the page
// sends heartbeats; hiding or leaving the page, or losing the stream, lets go of it.

const HEARTBEAT_MS = 250;  // the server lets go after about a second without one
const POLL_MS = 500;
const RETRY_FIRST_MS = 2000, RETRY_MOST_MS = 30000;
const LOG_KEPT = 150;  // entries a tab that joins the shared stream is given
const SHARED = 'gaugehost-panel-stream';

export const client = (crypto.randomUUID ? crypto.randomUUID()
                                         : Date.now().toString(36) + Math.random().toString(36).slice(2));
let seq = 0;
/** @type {Set<number>} gauges with a button down on this page */
const held = new Set();
/** @type {ReturnType<typeof setInterval> | null} */
let heartbeat = null;
/** @type {{ frame: number, url: string }[]} by gauge: the newest picture pushed */
const pictures = [];

function beatWhileHeld() {
  if (held.size > 0 && heartbeat === null) {
    heartbeat = setInterval(() => send('/api/heartbeat', {}).catch(() => {}), HEARTBEAT_MS);
  } else if (held.size === 0 && heartbeat !== null) {
    clearInterval(heartbeat);
    heartbeat = null;
  }
}

/** @param {string} path @param {any} body */
function track(path, body) {
  if (path !== '/api/mouse') return;
  if (body.action === 'down') held.add(body.gauge); else held.delete(body.gauge);
  beatWhileHeld();
}

const DOCUMENTS = ['/api/model.json'];  // posted as they are: a saved model takes no other key

/** Posts JSON; resolves to the answer, or throws its one line. @param {string} path @param {object} body */
export async function send(path, body) {
  track(path, body);
  const sent = DOCUMENTS.includes(path) ? body : { ...body, client, seq: ++seq };
  const res = await fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                  body: JSON.stringify(sent) });
  const text = await res.text();
  if (!res.ok) throw new Error(text.trim());
  return JSON.parse(text);
}

/** Whether this page holds a button of `gauge` down. @param {number} gauge */
export function holds(gauge) { return held.has(gauge); }

// Nothing this page holds stays held.
export function letGo() {
  if (held.size === 0) return;
  held.clear();
  beatWhileHeld();
  navigator.sendBeacon('/api/release', JSON.stringify({ client }));
}

/** The pushed picture of a gauge from `frame` or newer, if there is one. @param {number} gauge @param {number} frame */
export function picture(gauge, frame) {
  const p = pictures[gauge];
  return p && p.frame >= frame ? p : null;
}

/** Objects merge member by member; anything else replaces. @param {any} into @param {any} changed */
function merge(into, changed) {
  for (const [key, value] of Object.entries(changed)) {
    if (value !== null && typeof value === 'object' && !Array.isArray(value) &&
        into[key] !== null && typeof into[key] === 'object' && !Array.isArray(into[key])) merge(into[key], value);
    else into[key] = value;
  }
  return into;
}

/** The state in the one shape /api/state has. @param {any} layout @param {any} live @param {any[]} log */
function whole(layout, live, log) {
  return {
    ...live,
    ticks_per_second: layout.ticks_per_second,
    gauges: layout.gauges.map((/** @type {any} */ g) => ({ ...g, ...live.gauges[g.index] })),
    vars: layout.vars.map((/** @type {any} */ v) => ({ ...v, ...live.vars[v.token] })),
    log,
  };
}

/**
 * Calls onState(state) for every state, in /api/state's shape, whose `log` holds the entries
 * new since the one before (or the newest ones, while polling); onPicture(gauge) hears of each
 * pushed picture the moment it comes; onStatus(text) says what the link is doing, '' when all
 * is well. document.body.dataset.link says "stream", "polling", or "shared" (another tab's).
 * @param {{ onState: (state: any) => void, onStatus: (text: string) => void, onPicture: (gauge: number) => void }} hear
 */
export function connect({ onState, onStatus, onPicture }) {
  /** @type {string | null} */
  let session = null;
  /** @type {any} */
  let layout = null;
  /** @type {any} */
  let live = {};
  /** @type {any[]} */
  let pendingLog = [];
  /** @type {ReturnType<typeof setInterval> | null} */
  let poller = null;
  let retryMs = RETRY_FIRST_MS;
  let retryAt = 0;
  /** @type {{ open: number, max: number } | null} */
  let streams = null;
  let leading = false;
  /** @type {any} the newest state, for a tab that joins */
  let newest = null;
  /** @type {any[]} */
  let recentLog = [];
  const channel = typeof BroadcastChannel === 'function' && navigator.locks ? new BroadcastChannel(SHARED) : null;

  /** False, and the page reloads, when another server answers. @param {string} id */
  function sameServer(id) {
    if (session === null) session = id;
    if (id === session) return true;
    onStatus('a new server: reloading');
    if (leading) channel?.postMessage({ kind: 'reload' });  // the tabs that share this stream too
    location.reload();
    return false;
  }

  /** @type {number | null} */
  let laidOut = null;
  /** False, and the page reloads, when the gauges were laid out anew. @param {number} n */
  function sameLayout(n) {
    if (laidOut === null) laidOut = n;
    if (n === laidOut) return true;
    onStatus('a module was loaded again with a new layout: reloading');
    if (leading) channel?.postMessage({ kind: 'reload' });
    location.reload();
    return false;
  }

  /** @param {string} how */
  function mode(how) { document.body.dataset.link = how; }

  /** A state heard here, shown and handed on to the tabs that share this stream. @param {any} state */
  function heardState(state) {
    if (!sameServer(state.session) || !sameLayout(state.layout)) return;
    onState(state);
    if (!leading) return;
    recentLog = [...recentLog, ...state.log].filter((e, i, all) => i === 0 || e.seq > all[i - 1].seq).slice(-LOG_KEPT);
    newest = state;
    channel?.postMessage({ kind: 'state', state });
  }

  /** @param {number} gauge @param {{ frame: number, url: string }} p */
  function heardPicture(gauge, p) {
    pictures[gauge] = p;
    onPicture(gauge);
    if (leading) channel?.postMessage({ kind: 'picture', gauge, picture: p });
  }

  function whyPolling() {
    const again = Math.max(0, Math.ceil((retryAt - Date.now()) / 1000));
    const why = streams && streams.open >= streams.max
      ? `all ${streams.max} event streams of the server are in use`
      : 'the server refused an event stream';
    return `${why}: this page asks for the state twice a second and tries for a stream again in ${again} s`;
  }

  async function poll() {
    try {
      const res = await fetch('/api/state');
      if (!res.ok) throw new Error(`${res.status} ${(await res.text()).trim()}`);
      const state = await res.json();
      if (poller === null) return;
      streams = state.streams;
      heardState(state);
      onStatus(whyPolling());
    } catch (e) {
      onStatus(`server: ${e instanceof Error ? e.message : e} (polling)`);
    }
  }

  function fallBack() {
    mode('polling');
    if (poller === null) {
      poller = setInterval(poll, POLL_MS);
      poll();
    }
    retryAt = Date.now() + retryMs;
    setTimeout(openStream, retryMs);
    retryMs = Math.min(2 * retryMs, RETRY_MOST_MS);
    onStatus(whyPolling());
  }

  function openStream() {
    const source = new EventSource('/api/events?client=' + encodeURIComponent(client));
    source.addEventListener('layout', event => {
      const next = JSON.parse(event.data);
      if (!sameServer(next.session) || !sameLayout(next.layout)) return;
      layout = next;
      live = {};
    });
    source.addEventListener('log', event => { pendingLog.push(...JSON.parse(event.data)); });
    source.addEventListener('picture', event => {
      const p = JSON.parse(event.data);
      heardPicture(p.gauge, { frame: p.frame, url: 'data:image/png;base64,' + p.png });
    });
    source.addEventListener('ping', event => {
      send('/api/events/ack', { ping: JSON.parse(event.data).ping }).catch(() => {});
    });
    source.addEventListener('state', event => {
      merge(live, JSON.parse(event.data));
      if (!layout) return;
      const log = pendingLog;
      pendingLog = [];
      heardState(whole(layout, live, log));
    });
    source.addEventListener('open', () => {
      if (poller !== null) clearInterval(poller);
      poller = null;
      retryMs = RETRY_FIRST_MS;
      mode('stream');
      onStatus('');
    });
    source.addEventListener('error', () => {
      held.clear();  // the server let go when the stream ended
      beatWhileHeld();
      if (source.readyState === EventSource.CLOSED) {
        source.close();
        fallBack();
      } else {
        onStatus('server: connection lost, reconnecting');
      }
    });
  }

  if (!channel) {  // no locks outside a secure context (a remote http:// address): a stream of its own
    openStream();
    return;
  }
  mode('shared');
  channel.onmessage = ({ data }) => {
    if (data.kind === 'hello' && leading && newest) {
      channel.postMessage({ kind: 'joined', state: { ...newest, log: recentLog }, pictures });
    } else if (leading) {
      return;
    } else if (data.kind === 'reload') {
      onStatus('a new server: reloading');
      location.reload();
    } else if (data.kind === 'state') {
      heardState(data.state);
    } else if (data.kind === 'picture') {
      heardPicture(data.gauge, data.picture);
    } else if (data.kind === 'joined') {
      data.pictures.forEach((/** @type {any} */ p, /** @type {number} */ gauge) => { if (p) heardPicture(gauge, p); });
      heardState(data.state);
    }
  };
  channel.postMessage({ kind: 'hello' });
  // Granted at once when no other tab streams; otherwise when the one that does goes away.
  navigator.locks.request(SHARED, () => {
    leading = true;
    openStream();
    return new Promise(() => {});  // held for as long as this page lives
  });
}

addEventListener('pagehide', letGo);
document.addEventListener('visibilitychange', () => { if (document.hidden) letGo(); });
