// The click sound: played in the page as often as the server says the gauges played it.
import { status, reason } from './page_status.js';

/** @typedef {{ played: number, context: AudioContext | null, buffer: AudioBuffer | null }} PanelAudio */

/** Played clicks, counted so the browser test can see that the page really played them. */
export const panelAudio = /** @type {PanelAudio} */ ({ played: 0, context: null, buffer: null });

/** @type {number | null} the server's sound count as this page last heard it */
let heardSounds = null;

export async function audioReady() {
  const a = panelAudio;
  if (!a.context) {
    const Ctx = window.AudioContext || /** @type {Window & { webkitAudioContext?: typeof AudioContext }} */ (window).webkitAudioContext;
    if (!Ctx) return a;
    a.context = new Ctx();
    const data = await (await fetch('/api/click.wav')).arrayBuffer();
    a.buffer = await a.context.decodeAudioData(data);
  }
  if (a.context.state === 'suspended') await a.context.resume();
  return a;
}

/** @param {number} count */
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

/** The server's count of sounds played so far: plays the ones not heard yet. @param {number} total */
export function heard(total) {
  if (heardSounds === null) { heardSounds = total; return; }
  if (total > heardSounds) {
    playClicks(total - heardSounds).catch((/** @type {unknown} */ e) => status('sound: ' + reason(e)));
    heardSounds = total;
  }
}

/** Sounds a click's answer reports, ahead of the state that counts them. @param {number} count */
export function heardMore(count) { heard((heardSounds || 0) + count); }
