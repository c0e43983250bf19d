// The slideshow as the installed screen saver plays it: each picture
// fitted to the screen with its aspect ratio kept, centred on black, for
// the set time; a fade of 10 steps of 40 ms, or a cut; the sounds in order
// with a short gap, in a loop; ended by a key or a click.

const FADE_STEPS = 10;
const FADE_STEP_MS = 40;
const SOUND_GAP_MS = 250;

function shuffled(list) {
  const out = list.slice();
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

// pictures: [File], sounds: [File], settings: {seconds, fade, sound, random};
// fit(width, height, areaWidth, areaHeight) resolves to {left, top, width, height}.
export async function playPreview({layer, canvas, pictures, sounds, settings, fullScreen, fit, onEnd}) {
  const context = canvas.getContext('2d', {alpha: false});
  const urls = [];
  let ended = false;
  let timer = 0;
  let audio = null;
  let fadeTimer = 0;
  const previousFocus = document.activeElement;

  const order = settings.random ? shuffled(pictures) : pictures.slice();
  let position = 0;
  let shown = null;  // the frame on screen, for the fade

  function size() {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.max(1, Math.round(layer.clientWidth * ratio));
    canvas.height = Math.max(1, Math.round(layer.clientHeight * ratio));
  }

  async function frameOf(file) {
    const frame = document.createElement('canvas');
    frame.width = canvas.width;
    frame.height = canvas.height;
    const g = frame.getContext('2d', {alpha: false});
    g.fillStyle = '#000';
    g.fillRect(0, 0, frame.width, frame.height);
    try {
      const bitmap = await createImageBitmap(file);
      const box = await fit(bitmap.width, bitmap.height, frame.width, frame.height);
      g.imageSmoothingQuality = 'high';
      g.drawImage(bitmap, box.left, box.top, box.width, box.height);
      bitmap.close();
    } catch (error) {
      g.fillStyle = '#fff';
      g.font = `${Math.max(12, Math.round(frame.height / 40))}px sans-serif`;
      g.textAlign = 'center';
      g.fillText(`Cannot read picture: ${file.name}`, frame.width / 2, frame.height / 2);
    }
    return frame;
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
    const frame = await frameOf(order[position % order.length]);
    if (ended) return;
    position++;
    if (position % order.length === 0 && settings.random) order.splice(0, order.length, ...shuffled(order));
    if (settings.fade && shown) {
      let step = 0;
      const fadeStep = () => {
        if (ended) return;
        step++;
        draw(frame, step / FADE_STEPS);
        if (step < FADE_STEPS) fadeTimer = setTimeout(fadeStep, FADE_STEP_MS);
        else shown = frame;
      };
      fadeStep();
    } else {
      draw(frame, 1);
      shown = frame;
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
