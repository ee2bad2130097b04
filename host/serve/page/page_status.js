// The page's one status line: what went wrong, or why the page works the way it does now.

/** @param {string} [text] */
export function status(text) {
  const line = document.getElementById('status');
  if (line) line.textContent = text || '';
}

/** The one line an error says. @param {unknown} e */
export function reason(e) { return e instanceof Error ? e.message : String(e); }

/** A request refused or lost: the status line says why. @param {unknown} e */
export function failed(e) { status(reason(e)); }
