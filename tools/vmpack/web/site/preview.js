// The slideshow as the installed screen saver plays it: each picture
// fitted to the screen with its aspect ratio kept, centred over a blurred,
// darkened copy of itself when its shape is not the screen's (or on black),
// with its caption, moving gently when asked, for the set time; a fade of
// 10 steps of 40 ms, or a cut; the sounds in order with a short gap, in a
// loop; ended by a key or a click. Where each part goes is the saver's
// own layout, from the core; this page only draws it (slide_drawing.js).

import {captionText, drawCaption, drawFill, drawPicture} from './slide_drawing.js';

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
// portrait, caption, motion}; core: the studio's core (call(op, args)),
// which lays out each slide, makes its fill and reads its caption.
export async function playPreview({layer, canvas, pictures, sounds, settings, fullScreen, core, onEnd}) {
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
  // picture at the size it is shown, where it is fitted and where it moves
  // (forward or back), and its caption.
  async function frameOf(file, forward) {
    const area = {left: 0, top: 0, width: canvas.width, height: canvas.height};
    const base = document.createElement('canvas');
    base.width = area.width;
    base.height = area.height;
    const g = base.getContext('2d', {alpha: false});
    g.fillStyle = '#000';
    g.fillRect(0, 0, base.width, base.height);
    try {
      const bitmap = await createImageBitmap(file);
      const slide = await core.call('slideLayout', {width: bitmap.width, height: bitmap.height,
        areaWidth: area.width, areaHeight: area.height, settings, forward});
      // The picture at the size it is shown, as the saver decodes it.
      const picture = document.createElement('canvas');
      picture.width = slide.decoded.width;
      picture.height = slide.decoded.height;
      const p = picture.getContext('2d', {alpha: false, willReadFrequently: true});
      p.imageSmoothingQuality = 'high';
      p.drawImage(bitmap, 0, 0, picture.width, picture.height);
      bitmap.close();
      if (slide.fill) {
        const pixels = p.getImageData(0, 0, picture.width, picture.height).data;
        const fill = await core.call('slideBackdrop', {pixels, width: picture.width, height: picture.height,
          areaWidth: area.width, areaHeight: area.height});
        if (fill) drawFill(g, fill, area.width, area.height);
      }
      let caption = '';
      if (slide.caption) {
        const head = new Uint8Array(await file.slice(0, EXIF_HEAD).arrayBuffer());
        caption = captionText(await core.call('slideCaption', {caption: settings.caption, name: file.name, head}));
      }
      return {base, picture, box: slide.fitted, motion: slide.motion, captionPlace: slide.caption, caption, area};
    } catch (error) {
      g.fillStyle = '#fff';
      g.font = `${Math.max(12, Math.round(base.height / 40))}px sans-serif`;
      g.textAlign = 'center';
      g.fillText(`Cannot read picture: ${file.name}`, base.width / 2, base.height / 2);
      return {base, picture: null, box: null, motion: null, captionPlace: null, caption: '', area};
    }
  }

  // The frame at a step of its motion into a canvas: the core's box for
  // that step, or where the picture is fitted when it does not move.
  function render(frame, step, into) {
    const g = into.getContext('2d', {alpha: false});
    g.drawImage(frame.base, 0, 0);
    if (!frame.picture) return;
    const m = frame.motion;
    const box = m ? {left: m[4 * step], top: m[4 * step + 1], width: m[4 * step + 2], height: m[4 * step + 3]} : frame.box;
    drawPicture(g, frame.area, frame.picture, box);
    drawCaption(g, frame.area, frame.captionPlace, frame.caption);
  }

  function still(frame) {
    const out = document.createElement('canvas');
    out.width = canvas.width;
    out.height = canvas.height;
    render(frame, 0, out);
    return out;
  }

  // The motion's steps are spread over the picture's time; the last one
  // stays once the time is up.
  function move(now) {
    if (ended || !moving) return;
    const last = moving.frame.motion.length / 4 - 1;
    const step = Math.min(last, Math.floor(Math.max(0, now - moving.started) * last / (settings.seconds * 1000)));
    render(moving.frame, step, canvas);
    motionFrame = requestAnimationFrame(move);
  }

  function startMoving(frame) {
    cancelAnimationFrame(motionFrame);
    if (!frame.motion || !frame.picture) return;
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
    const prepared = await frameOf(order[position % order.length], !forward);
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
