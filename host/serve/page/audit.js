// The audit pane: who (a service code, an element, a mouse area) looked up, sent and played
// what in the last frames that did something new, and every flag raised so far with its count.

/**
 * @typedef {import('./protocol.js').Audit} Audit
 * @typedef {import('./protocol.js').AuditFlag} AuditFlag
 */

let shownFrames = '';

/** @param {AuditFlag} f */
function flagItem(f) {
  const li = document.createElement('li');
  li.className = 'audit-flag';
  li.dataset.flag = f.flag;
  const name = document.createElement('strong');
  name.textContent = f.flag;
  const detail = f.detail ? ` (${f.detail})` : '';
  li.append(name, ` ${f.gauge}: ${f.what}${detail}, ${f.count} frame${f.count === 1 ? '' : 's'} from frame ${f.first_frame}`);
  return li;
}

/** @param {Audit} audit */
function showFlags(audit) {
  const list = /** @type {HTMLElement} */ (document.getElementById('audit-flags'));
  const items = audit.flags.map(flagItem);
  if (audit.more_flags > 0) {
    const more = document.createElement('li');
    more.textContent = `and ${audit.more_flags} more`;
    items.push(more);
  }
  if (!items.length) {
    const none = document.createElement('li');
    none.className = 'audit-none';
    none.textContent = 'no flags';
    items.push(none);
  }
  list.replaceChildren(...items);
}

/** @param {Audit} audit */
function showFrames(audit) {
  const key = JSON.stringify(audit.frames);
  if (key === shownFrames) return;
  shownFrames = key;
  const root = /** @type {HTMLElement} */ (document.getElementById('audit-frames'));
  root.replaceChildren(...audit.frames.slice().reverse().map(f => {
    const pre = document.createElement('pre');
    pre.className = f.clicked ? 'audit-frame clicked' : 'audit-frame';
    pre.dataset.frame = String(f.frame);
    pre.textContent = f.lines.join('\n');
    return pre;
  }));
}

/** @param {Audit | undefined} audit */
export function updateAudit(audit) {
  if (!audit) return;
  showFlags(audit);
  showFrames(audit);
  const count = /** @type {HTMLElement} */ (document.getElementById('audit-count'));
  count.textContent = `${audit.audited} frames audited`;
}
