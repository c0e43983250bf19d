// The slideshow as the installed screen saver plays it: each picture
// fitted to the screen with its aspect ratio kept, centred over a blurred,
// darkened copy of itself when its shape is not the screen's (or on black),
// with its caption, moving gently when asked, for the set time; a fade of
// 10 steps of 40 ms, or a cut; the sounds in order with a short gap, in a
// loop; ended by a key or a click. The drawing is the saver's own
// (slide_drawing.js).

import {captionText, captionTitle, drawCaption, exifDateTaken, makeBackdrop, motionBox, MOTION_FULL, needsFill,
  stretchSmooth} from './slide_drawing.js';

const FADE_STEPS = 10;
const FADE_STEP_MS = 40;
const SOUND_GAP_MS = 250;
const EXIF_HEAD = 256 * 1024;  // as much of a file as is read for its date

function shuffled(list) {
  const out = list.slice();
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

// pictures: [File], sounds: [File], settings: {seconds, fade, sound, random,
// portrait, caption, motion}; fit(width, height, areaWidth, areaHeight)
// resolves to {left, top, width, height}.
export async function playPreview({layer, canvas, pictures, sounds, settings, fullScreen, fit, onEnd}) {
  const context = canvas.getContext('2d', {alpha: false});
  const urls = [];
  let ended = false;
  let timer = 0;
  let audio = null;
  let fadeTimer = 0;
  let motionFrame = 0;
  const previousFocus = document.activeElement;

  const order = settings.random ? shuffled(pictures) : pictures.slice();
  let position = 0;
  let shown = null;  // the frame on screen, for the fade
  let moving = null;  // {frame, started}: the picture in motion
  let forward = false;

  function size() {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(layer.clientWidth * ratio));
    canvas.height = Math.max(1, Math.round(layer.clientHeight * ratio));
  }

  // A picture ready to draw: what lies under it (the fill or black), the
  // picture at the size it is shown, where it is fitted, and its caption.
  async function frameOf(file) {
    const area = {left: 0, top: 0, width: canvas.width, height: canvas.height};
    const base = document.createElement('canvas');
    base.width = area.width;
    base.height = area.height;
    const g = base.getContext('2d', {alpha: false});
    g.fillStyle = '#000';
    g.fillRect(0, 0, base.width, base.height);
    try {
      const bitmap = await createImageBitmap(file);
      const box = await fit(bitmap.width, bitmap.height, area.width, area.height);
      // The picture at the size it is shown, as the saver decodes it.
      const picture = document.createElement('canvas');
      picture.width = Math.max(1, Math.min(bitmap.width, box.width));
      picture.height = Math.max(1, Math.min(bitmap.height, box.height));
      const p = picture.getContext('2d', {alpha: false, willReadFrequently: true});
      p.imageSmoothingQuality = 'high';
      p.drawImage(bitmap, 0, 0, picture.width, picture.height);
      bitmap.close();
      if (settings.portrait !== 'black' && needsFill(picture.width, picture.height, area.width, area.height)) {
        const small = makeBackdrop(p.getImageData(0, 0, picture.width, picture.height), area.width, area.height);
        const fill = g.createImageData(area.width, area.height);
        stretchSmooth(small, fill);
        g.putImageData(fill, 0, 0);
      }
      let caption = '';
      if (settings.caption && settings.caption !== 'none') {
        const head = new Uint8Array(await file.slice(0, EXIF_HEAD).arrayBuffer());
        caption = captionText(settings.caption, captionTitle(file.name), exifDateTaken(head));
      }
      return {base, picture, box, caption, area};
    } catch (error) {
      g.fillStyle = '#fff';
      g.font = `${Math.max(12, Math.round(base.height / 40))}px sans-serif`;
      g.textAlign = 'center';
      g.fillText(`Cannot read picture: ${file.name}`, base.width / 2, base.height / 2);
      return {base, picture: null, box: null, caption: '', area};
    }
  }

  // The frame at progress (0..1000) of its time into a canvas.
  function render(frame, progress, into) {
    const g = into.getContext('2d', {alpha: false});
    g.drawImage(frame.base, 0, 0);
    if (!frame.picture) return;
    const box = settings.motion === 'gentle' ? motionBox(frame.box, progress, forward) : frame.box;
    g.save();
    g.beginPath();
    g.rect(0, 0, frame.area.width, frame.area.height);
    g.clip();
    g.imageSmoothingQuality = 'high';
    g.drawImage(frame.picture, box.left, box.top, box.width, box.height);
    g.restore();
    drawCaption(g, frame.area, frame.caption);
  }

  function still(frame) {
    const out = document.createElement('canvas');
    out.width = canvas.width;
    out.height = canvas.height;
    render(frame, 0, out);
    return out;
  }

  function move(now) {
    if (ended || !moving) return;
    const progress = Math.floor((now - moving.started) * MOTION_FULL / (settings.seconds * 1000));
    render(moving.frame, progress, canvas);
    motionFrame = requestAnimationFrame(move);
  }

  function startMoving(frame) {
    cancelAnimationFrame(motionFrame);
    if (settings.motion !== 'gentle' || !frame.picture) return;
    moving = {frame, started: performance.now()};
    motionFrame = requestAnimationFrame(move);
  }

  function draw(frame, alpha) {
    context.globalAlpha = 1;
    if (alpha < 1 && shown) context.drawImage(shown, 0, 0);
    context.globalAlpha = alpha;
    context.drawImage(frame, 0, 0);
    context.globalAlpha = 1;
  }

  async function next() {
    if (ended || order.length === 0) return;
    const prepared = await frameOf(order[position % order.length]);
    if (ended) return;
    cancelAnimationFrame(motionFrame);
    moving = null;
    forward = !forward;
    const frame = still(prepared);
    position++;
    if (position % order.length === 0 && settings.random) order.splice(0, order.length, ...shuffled(order));
    if (settings.fade && shown) {
      let step = 0;
      const fadeStep = () => {
        if (ended) return;
        step++;
        draw(frame, step / FADE_STEPS);
        if (step < FADE_STEPS) fadeTimer = setTimeout(fadeStep, FADE_STEP_MS);
        else { shown = frame; startMoving(prepared); }
      };
      fadeStep();
    } else {
      draw(frame, 1);
      shown = frame;
      startMoving(prepared);
    }
    layer.dataset.shown = String(position);
    timer = setTimeout(next, settings.seconds * 1000);
  }

  let soundAt = 0;
  let soundFailures = 0;
  function playSound() {
    if (ended || !settings.sound || sounds.length === 0) return;
    if (soundFailures >= sounds.length) return;  // a whole round failed: go on silently
    const file = sounds[soundAt % sounds.length];
    soundAt++;
    const url = URL.createObjectURL(file);
    urls.push(url);
    audio = new Audio(url);
    audio.onended = () => { soundFailures = 0; setTimeout(playSound, SOUND_GAP_MS); };
    audio.onerror = () => { soundFailures++; setTimeout(playSound, SOUND_GAP_MS); };
    audio.play().catch(() => { soundFailures++; setTimeout(playSound, SOUND_GAP_MS); });
  }

  function end() {
    if (ended) return;
    ended = true;
    clearTimeout(timer);
    clearTimeout(fadeTimer);
    cancelAnimationFrame(motionFrame);
    if (audio) audio.pause();
    for (const url of urls) URL.revokeObjectURL(url);
    window.removeEventListener('keydown', onKey, true);
    layer.removeEventListener('pointerdown', end);
    window.removeEventListener('resize', onResize);
    document.removeEventListener('fullscreenchange', onFullScreenChange);
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    layer.hidden = true;
    delete layer.dataset.shown;
    if (previousFocus && previousFocus.focus) previousFocus.focus();
    onEnd();
  }

  function onKey(event) {
    event.preventDefault();
    event.stopPropagation();
    end();
  }

  // Leaving full screen (Esc, which the browser keeps for itself) ends it too.
  function onFullScreenChange() {
    if (!document.fullscreenElement && fullScreen) end();
  }

  function onResize() {
    size();
    if (shown) {
      // Draw the current picture again at the new size.
      position = Math.max(0, position - 1);
      clearTimeout(timer);
      shown = null;
      next();
    }
  }

  layer.hidden = false;
  if (fullScreen && layer.requestFullscreen) {
    try { await layer.requestFullscreen(); } catch (error) { /* shown in the page instead */ }
  }
  size();
  layer.focus();
  window.addEventListener('keydown', onKey, true);
  layer.addEventListener('pointerdown', end);
  window.addEventListener('resize', onResize);
  document.addEventListener('fullscreenchange', onFullScreenChange);
  context.fillStyle = '#000';
  context.fillRect(0, 0, canvas.width, canvas.height);
  next();
  playSound();
  return end;
}
