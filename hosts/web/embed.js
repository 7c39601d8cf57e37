// <novaris-intro>: the intro as an element of any page, loaded only when it
// is wanted. Until a click, a tap or a key on it, the element is this file
// and a start line of its own; that gesture loads novaris.js (beside this
// file) and starts the intro at once. With `autostart` it loads at once and
// starts where the browser lets sound play without a gesture. `args` is the
// intro's command line, split at spaces. `player` is what startIntro
// returns (null until then); the element repeats its statechange, ended
// and volumechange events, so that they can be listened to from the start.
//   <script type="module" src="novaris/embed.js"></script>
//   <novaris-intro style="width: 640px; height: 480px"></novaris-intro>

const kEvents = ['statechange', 'ended', 'volumechange'];

class NovarisIntro extends HTMLElement {
  constructor() {
    super();
    this.player_ = null;
    this.startLine = null;
    this.loading = false;
    this.startKeys = new Set();  // keys that started it: their release stays out of the intro
    this.onGesture = (event) => {
      if (event.type === 'keydown') {
        if (event.code === 'Tab' || event.repeat) return;
        this.startKeys.add(event.code);
        event.preventDefault();
      }
      this.load(true);
    };
    this.onKeyUp = (event) => {
      if (this.startKeys.delete(event.code)) event.stopImmediatePropagation();
    };
  }

  get player() { return this.player_; }

  connectedCallback() {
    if (this.loading) return;
    const style = this.style;
    if (!style.display) style.display = 'block';
    if (!style.background) style.background = '#000';
    if (!style.aspectRatio && !style.height) style.aspectRatio = '4 / 3';
    if (getComputedStyle(this).position === 'static') style.position = 'relative';
    if (this.tabIndex < 0) this.tabIndex = 0;
    this.addEventListener('keyup', this.onKeyUp, true);
    if (this.hasAttribute('autostart')) {
      this.load(false);
      return;
    }
    // The start line: a button, so that it is reached and said as one.
    const touch = navigator.maxTouchPoints > 0 || matchMedia('(pointer: coarse)').matches;
    const line = document.createElement('button');
    line.type = 'button';
    line.textContent = `${touch ? 'tap' : 'click'} or press a key to start`;
    Object.assign(line.style, {
      position: 'absolute', inset: '0', width: '100%', height: '100%', margin: '0', border: '0',
      background: '#000', color: '#aaa', font: '16px monospace', cursor: 'pointer',
    });
    this.startLine = line;
    this.append(line);
    this.addEventListener('click', this.onGesture);
    this.addEventListener('keydown', this.onGesture);
  }

  // Taken out of the page (not only moved within it): the intro ends.
  disconnectedCallback() {
    queueMicrotask(() => {
      if (!this.isConnected && this.player_) this.player_.stop();
    });
  }

  // Loads the module and starts the intro in this element.
  async load(gesture) {
    if (this.loading) return;
    this.loading = true;
    this.removeEventListener('click', this.onGesture);
    this.removeEventListener('keydown', this.onGesture);
    if (this.startLine) {
      // The focus stays with the element, where the intro takes its keys.
      if (this.contains(document.activeElement)) this.focus({preventScroll: true});
      this.startLine.remove();
      this.startLine = null;
    }
    const args = (this.getAttribute('args') || '').split(/\s+/).filter((arg) => arg);
    let module;
    try {
      module = await import(new URL('novaris.js', import.meta.url).href);
    } catch (error) {
      const line = document.createElement('div');
      line.textContent = 'novaris: cannot load novaris.js from this server';
      Object.assign(line.style, {color: '#aaa', font: '16px monospace', textAlign: 'center', padding: '1em'});
      this.append(line);
      return;
    }
    if (!this.isConnected) return;
    this.player_ = module.startIntro(this, {args, autostart: !gesture, gesture});
    for (const type of kEvents) {
      this.player_.addEventListener(type, (event) => {
        this.dispatchEvent(new CustomEvent(type, {detail: event.detail}));
      });
    }
  }
}

if (!customElements.get('novaris-intro')) customElements.define('novaris-intro', NovarisIntro);
