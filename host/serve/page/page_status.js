// The page's one status line: what went wrong, or why the page works the way it does now.

/** @param {string} [text] */
export function status(text) {
  const line = document.getElementById('status');
  if (line) line.textContent = text || '';
}
