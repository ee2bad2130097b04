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

/**
 * @typedef {import('./protocol.js').State} State
 * @typedef {import('./protocol.js').Layout} Layout
 * @typedef {import('./protocol.js').Live} Live
 * @typedef {import('./protocol.js').LogEntry} LogEntry
 * @typedef {import('./protocol.js').Picture} Picture
 * @typedef {import('./protocol.js').PictureEvent} PictureEvent
 * @typedef {import('./protocol.js').PingEvent} PingEvent
 * @typedef {import('./protocol.js').Streams} Streams
 * @typedef {import('./protocol.js').Posts} Posts
 * @typedef {import('./protocol.js').PostPath} PostPath
 * @typedef {import('./protocol.js').TabMessage} TabMessage
 * @typedef {{ onState: (state: State) => void, onStatus: (text: string) => void,
 *             onPicture: (gauge: number) => void, onLost: () => void }} Hearing
 */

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
/** @type {(Picture | undefined)[]} by gauge: the newest picture pushed (it may be a change to the one before) */
const pictures = [];

function beatWhileHeld() {
  if (held.size > 0 && heartbeat === null) {
    heartbeat = setInterval(() => send('/api/heartbeat', {}).catch(() => {}), HEARTBEAT_MS);
  } else if (held.size === 0 && heartbeat !== null) {
    clearInterval(heartbeat);
    heartbeat = null;
  }
}

/** @param {PostPath} path @param {unknown} body */
function track(path, body) {
  if (path !== '/api/mouse') return;
  const mouse = /** @type {Posts['/api/mouse']['body']} */ (body);
  if (mouse.action === 'down') held.add(mouse.gauge); else held.delete(mouse.gauge);
  beatWhileHeld();
}

/** @type {PostPath[]} posted as they are: a saved model takes no other key */
const DOCUMENTS = ['/api/model.json'];

/**
 * Posts JSON; resolves to the answer, or throws its one line.
 * @template {PostPath} P @param {P} path @param {Posts[P]['body']} body @returns {Promise<Posts[P]['answer']>}
 */
export async function send(path, body) {
  track(path, body);
  const sent = DOCUMENTS.includes(path) ? body : Object.assign({}, body, { client, seq: ++seq });
  const res = await fetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' },
                                  body: JSON.stringify(sent) });
  const text = await res.text();
  if (!res.ok) throw new Error(text.trim());
  return /** @type {Posts[P]['answer']} */ (JSON.parse(text));
}

/** Whether this page holds a button of `gauge` down. @param {number} gauge */
export function holds(gauge) { return held.has(gauge); }

// Nothing this page holds stays held.
export function letGo() {
  if (held.size === 0) return;
  held.clear();
  beatWhileHeld();
  /** @type {import('./protocol.js').Release} */
  const goodbye = { client };
  navigator.sendBeacon('/api/release', JSON.stringify(goodbye));
}

/** The pushed picture of a gauge from `frame` or newer, if there is one. @param {number} gauge @param {number} frame */
export function picture(gauge, frame) {
  const p = pictures[gauge];
  return p && p.frame >= frame ? p : null;
}

/** @param {unknown} v @returns {v is Record<string, unknown>} */
function isObject(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }

/** Objects merge member by member; anything else replaces. @param {Record<string, unknown>} into @param {Record<string, unknown>} changed */
function merge(into, changed) {
  for (const [key, value] of Object.entries(changed)) {
    const was = into[key];
    if (isObject(value) && isObject(was)) merge(was, value);
    else into[key] = value;
  }
  return into;
}

/** The state in the one shape /api/state has. @param {Layout} layout @param {Live} live @param {LogEntry[]} log @returns {State} */
function whole(layout, live, log) {
  return {
    ...live,
    ticks_per_second: layout.ticks_per_second,
    gauges: layout.gauges.map(g => ({ ...g, ...live.gauges[g.index] })),
    vars: layout.vars.map(v => ({ ...v, ...live.vars[v.token] })),
    log,
  };
}

// One page's link: what it heard of the server, how it listens now (its own stream, polling,
// or another tab's stream), and when it asks for a stream again.
class Link {
  /** @param {Hearing} hear */
  constructor(hear) {
    this.hear = hear;
    /** @type {string | null} the server's id, as first heard */
    this.session = null;
    /** @type {number | null} the layout's number, as first heard */
    this.laidOut = null;
    /** @type {Layout | null} the stream's newest layout */
    this.layout = null;
    /** @type {Record<string, unknown>} the live members the stream sent since that layout */
    this.live = {};
    /** @type {LogEntry[]} heard since the last state */
    this.pendingLog = [];
    /** @type {ReturnType<typeof setInterval> | null} while polling */
    this.poller = null;
    this.retryMs = RETRY_FIRST_MS;
    this.retryAt = 0;
    /** @type {Streams | null} as the newest polled state gave them */
    this.streams = null;
    this.leading = false;  // this tab opened the stream that the others share
    /** @type {State | null} the newest state, for a tab that joins */
    this.newest = null;
    /** @type {LogEntry[]} */
    this.recentLog = [];
    this.channel = typeof BroadcastChannel === 'function' && navigator.locks ? new BroadcastChannel(SHARED) : null;
  }

  /** @param {TabMessage} message */
  tell(message) { this.channel?.postMessage(message); }

  /** @param {string} why */
  reload(why) {
    this.hear.onStatus(why);
    if (this.leading) this.tell({ kind: 'reload' });  // the tabs that share this stream too
    location.reload();
  }

  /** False, and the page reloads, when another server answers. @param {string} id */
  sameServer(id) {
    if (this.session === null) this.session = id;
    if (id === this.session) return true;
    this.reload('a new server: reloading');
    return false;
  }

  /** False, and the page reloads, when the gauges were laid out anew. @param {number} n */
  sameLayout(n) {
    if (this.laidOut === null) this.laidOut = n;
    if (n === this.laidOut) return true;
    this.reload('a module was loaded again with a new layout: reloading');
    return false;
  }

  /** @param {string} how */
  mode(how) { document.body.dataset.link = how; }

  /** A state heard here, shown and handed on to the tabs that share this stream. @param {State} state */
  heardState(state) {
    if (!this.sameServer(state.session) || !this.sameLayout(state.layout)) return;
    this.hear.onState(state);
    if (!this.leading) return;
    this.recentLog = [...this.recentLog, ...state.log]
      .filter((e, i, all) => i === 0 || e.seq > all[i - 1].seq).slice(-LOG_KEPT);
    this.newest = state;
    this.tell({ kind: 'state', state });
  }

  /** @param {number} gauge @param {Picture} p */
  heardPicture(gauge, p) {
    pictures[gauge] = p;
    this.hear.onPicture(gauge);
    if (this.leading) this.tell({ kind: 'picture', gauge, picture: p });
  }

  whyPolling() {
    const again = Math.max(0, Math.ceil((this.retryAt - Date.now()) / 1000));
    const why = this.streams && this.streams.open >= this.streams.max
      ? `all ${this.streams.max} event streams of the server are in use`
      : 'the server refused an event stream';
    return `${why}: this page asks for the state twice a second and tries for a stream again in ${again} s`;
  }

  async poll() {
    try {
      const res = await fetch('/api/state');
      if (!res.ok) throw new Error(`${res.status} ${(await res.text()).trim()}`);
      const state = /** @type {State} */ (await res.json());
      if (this.poller === null) return;
      this.streams = state.streams;
      this.heardState(state);
      this.hear.onStatus(this.whyPolling());
    } catch (e) {
      this.hear.onLost();
      this.hear.onStatus(`server: ${e instanceof Error ? e.message : e} (polling)`);
    }
  }

  fallBack() {
    this.mode('polling');
    if (this.poller === null) {
      this.poller = setInterval(() => this.poll(), POLL_MS);
      this.poll();
    }
    this.retryAt = Date.now() + this.retryMs;
    setTimeout(() => this.openStream(), this.retryMs);
    this.retryMs = Math.min(2 * this.retryMs, RETRY_MOST_MS);
    this.hear.onStatus(this.whyPolling());
  }

  openStream() {
    const source = new EventSource('/api/events?client=' + encodeURIComponent(client));
    /** @param {string} name @param {(data: string) => void} fn */
    const on = (name, fn) => source.addEventListener(name, (/** @type {MessageEvent<string>} */ event) => fn(event.data));
    on('layout', data => this.heardLayout(/** @type {Layout} */ (JSON.parse(data))));
    on('log', data => { this.pendingLog.push(.../** @type {LogEntry[]} */ (JSON.parse(data))); });
    on('picture', data => {
      const p = /** @type {PictureEvent} */ (JSON.parse(data));
      this.heardPicture(p.gauge, { frame: p.frame, png: 'png' in p ? p.png : '', rgba: 'rgba' in p ? p.rgba : '',
                                   patch: 'patch' in p ? p.patch : null });
    });
    on('ping', data => {
      send('/api/events/ack', { ping: /** @type {PingEvent} */ (JSON.parse(data)).ping }).catch(() => {});
    });
    on('state', data => this.heardChange(/** @type {Record<string, unknown>} */ (JSON.parse(data))));
    source.addEventListener('open', () => this.streaming());
    source.addEventListener('error', () => this.lost(source));
  }

  /** @param {Layout} next */
  heardLayout(next) {
    if (!this.sameServer(next.session) || !this.sameLayout(next.layout)) return;
    this.layout = next;
    this.live = {};
  }

  /** The members of the live state that changed. @param {Record<string, unknown>} changed */
  heardChange(changed) {
    merge(this.live, changed);
    if (!this.layout) return;
    const log = this.pendingLog;
    this.pendingLog = [];
    // The first change after a layout carries every member.
    this.heardState(whole(this.layout, /** @type {Live} */ (this.live), log));
  }

  streaming() {
    if (this.poller !== null) clearInterval(this.poller);
    this.poller = null;
    this.retryMs = RETRY_FIRST_MS;
    this.mode('stream');
    this.hear.onStatus('');
  }

  /** @param {EventSource} source */
  lost(source) {
    held.clear();  // the server let go when the stream ended
    beatWhileHeld();
    // No state comes until it is back: the clock must not go on reading as if it ran.
    this.hear.onLost();
    if (this.leading) this.tell({ kind: 'lost' });
    if (source.readyState === EventSource.CLOSED) {
      source.close();
      this.fallBack();
    } else {
      this.hear.onStatus('server stopped — reconnecting');
    }
  }

  /** What the tab holding the stream passes on, or a tab that joins asks. @param {TabMessage} data */
  heardTab(data) {
    if (data.kind === 'hello' && this.leading && this.newest) {
      this.tell({ kind: 'joined', state: { ...this.newest, log: this.recentLog }, pictures });
    } else if (this.leading) {
      return;
    } else if (data.kind === 'reload') {
      this.hear.onStatus('a new server: reloading');
      location.reload();
    } else if (data.kind === 'state') {
      this.heardState(data.state);
    } else if (data.kind === 'picture') {
      this.heardPicture(data.gauge, data.picture);
    } else if (data.kind === 'lost') {
      this.hear.onLost();
    } else if (data.kind === 'joined') {
      data.pictures.forEach((p, gauge) => { if (p) this.heardPicture(gauge, p); });
      this.heardState(data.state);
    }
  }

  start() {
    const channel = this.channel;
    if (!channel) {  // no locks outside a secure context (a remote http:// address): a stream of its own
      this.openStream();
      return;
    }
    this.mode('shared');
    channel.onmessage = (/** @type {MessageEvent<TabMessage>} */ { data }) => this.heardTab(data);
    this.tell({ kind: 'hello' });
    // Granted at once when no other tab streams; otherwise when the one that does goes away.
    navigator.locks.request(SHARED, () => {
      this.leading = true;
      this.openStream();
      return new Promise(() => {});  // held for as long as this page lives
    });
  }
}

/**
 * Calls onState(state) for every state, in /api/state's shape, whose `log` holds the entries
 * new since the one before (or the newest ones, while polling); onPicture(gauge) hears of each
 * pushed picture the moment it comes; onStatus(text) says what the link is doing, '' when all
 * is well; onLost() that the server is gone (its stream ended) until a state comes again. document.body.dataset.link says "stream", "polling", or "shared" (another tab's).
 * @param {Hearing} hear
 */
export function connect(hear) { new Link(hear).start(); }

addEventListener('pagehide', letGo);
document.addEventListener('visibilitychange', () => { if (document.hidden) letGo(); });
