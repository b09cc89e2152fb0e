// The plan designer's page: a form per method, its computation asked of
// the server as the values move (one request in flight per form, the
// latest values next), the curves drawn as SVG, and the state in the URL.
import {
  METHODS, apiQuery, axisLabel, chartScales, chartSvg, curvesOf, decodeState, encodeState, fieldValues, pAtX,
  marksOf, planToExplore, pointsCsv, shown, valueAt,
} from './design_chart.js';

const $ = (id) => document.getElementById(id);
let state = decodeState(location.search);
let lastCurves = null;  // {points, query} of the curves drawn
let pointerAt = null;   // {key, clientX, clientY} while the pointer is over a chart

// ------------------------------------------------------------ requests

// One computation at a time: values that change meanwhile wait, and only
// the newest of them is asked for when the answer comes.
const runner = { busy: false, pending: null, generation: 0 };

function request() {
  runner.pending = { method: state.method, values: { ...state.values } };
  document.body.dataset.pending = '1';
  if (!runner.busy) next();
}

async function next() {
  const job = runner.pending;
  runner.pending = null;
  if (!job) {
    delete document.body.dataset.pending;
    return;
  }
  runner.busy = true;
  try {
    await compute(job);
  } catch (e) {
    showError(String(e.message ?? e));
  }
  runner.busy = false;
  next();
}

async function ask(endpoint, query) {
  const response = await fetch(`/api/${endpoint}?${query}`, { cache: 'no-store' });
  const text = await response.text();
  if (!response.ok) throw new Error(text.trim() || `${response.status} ${response.statusText}`);
  return JSON.parse(text);
}

async function compute(job) {
  const spec = METHODS[job.method];
  const query = apiQuery(job.method, job.values);
  const started = performance.now();
  $('status').className = '';
  $('status').textContent = 'computing…';
  const answer = await ask(spec.endpoint, query);
  let curves = spec.endpoint === 'oc' ? { answer, query, method: job.method, values: job.values }
    : null;
  let explore = null;
  if (spec.then) explore = planToExplore(job.method, job.values, answer);
  if (explore) {
    const ocQuery = apiQuery(explore[0], explore[1]);
    curves = { answer: await ask('oc', ocQuery), query: ocQuery, method: explore[0],
               values: explore[1] };
  }
  // A newer state was asked for meanwhile: this one is drawn all the same
  // (the page stays live while sliders move), the newer follows at once.
  const answered = performance.now();
  showNumbers(job.method, answer, curves);
  showExplore(explore);
  if (curves) {
    drawCurves(curves);
  } else {
    // Nothing to draw (a posterior, or a design that found no plan).
    $('charts').replaceChildren();
    $('downloads').replaceChildren();
  }
  const took = performance.now() - started;
  document.body.dataset.drawn = String(++runner.generation);
  document.body.dataset.tookMs = took.toFixed(1);
  document.body.dataset.answerMs = (answered - started).toFixed(1);
  $('status').textContent = '';
}

function showError(text) {
  $('status').className = 'error';
  $('status').textContent = text;
  document.body.dataset.error = text;
}

// ------------------------------------------------------------ the form

function buildNav() {
  const nav = $('methods');
  nav.replaceChildren();
  for (const [name, spec] of Object.entries(METHODS)) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = spec.title;
    button.dataset.method = name;
    button.setAttribute('aria-pressed', String(name === state.method));
    button.addEventListener('click', () => switchTo(name, fieldValues(name)));
    nav.append(button);
  }
}

function switchTo(method, values) {
  state = { method, values };
  buildNav();
  buildForm();
  changed();
}

function changed() {
  history.replaceState(null, '', `/design?${encodeState(state)}`);
  delete document.body.dataset.error;
  request();
}

function setValue(name, value) {
  state.values[name] = value;
  for (const input of $('form').querySelectorAll(`[name="${CSS.escape(name)}"]`))
    if (input.type === 'checkbox') input.checked = value === '1';
    else if (input.value !== value) input.value = value;
}

// c below n: the c slider ends at n - 1 (c2 too), and c follows n down.
function keepPlanSound() {
  // Nonconformities may outnumber the units of a sample.
  if (METHODS[state.method].axis === 'u') return;
  const form = $('form');
  const n = Number(state.values['sample-size']);
  for (const name of ['accept', '_c2', 'found']) {
    if (!(name in state.values)) continue;
    const top = name === 'found' ? n : Math.max(0, n - 1 + (name === '_c2' ? Number(state.values._n2) : 0));
    const range = form.querySelector(`input[type=range][name="${name}"]`);
    if (range) range.max = String(Math.max(1, Math.min(top, name === 'found' ? 1000 : 100)));
    if (Number(state.values[name]) > top) setValue(name, String(top));
  }
}

function buildForm() {
  const spec = METHODS[state.method];
  $('method-title').textContent = spec.title;
  const form = $('form');
  form.replaceChildren();
  for (const field of spec.fields) {
    const label = document.createElement('label');
    const caption = document.createElement('span');
    caption.textContent = field.label;
    label.append(caption);
    const value = state.values[field.name];
    let control;
    if (field.kind === 'select') {
      control = document.createElement('select');
      for (const option of field.options) control.append(new Option(option, option));
      control.name = field.name;
      control.value = value;
    } else if (field.kind === 'flag') {
      control = document.createElement('input');
      control.type = 'checkbox';
      control.name = field.name;
      control.checked = value === '1';
    } else if (field.kind === 'slider') {
      control = document.createElement('span');
      control.className = 'slider';
      const range = document.createElement('input');
      range.type = 'range';
      Object.assign(range, { min: field.min, max: field.max, step: field.step, name: field.name });
      range.value = value;
      const number = document.createElement('input');
      number.type = 'number';
      Object.assign(number, { min: field.min, step: field.step, name: field.name });
      number.value = value;
      control.append(range, number);
    } else {
      control = document.createElement('input');
      control.type = field.kind === 'text' ? 'text' : 'number';
      if (field.step) control.step = field.step;
      control.name = field.name;
      control.value = value;
    }
    label.append(control);
    form.append(label);
  }
  form.oninput = (event) => {
    const input = event.target;
    if (!input.name) return;
    const value = input.type === 'checkbox' ? (input.checked ? '1' : '') : input.value;
    setValue(input.name, value);
    keepPlanSound();
    changed();
  };
  form.onsubmit = (event) => event.preventDefault();
  keepPlanSound();
}

// ------------------------------------------------------------ numbers

function table(rows) {
  const t = document.createElement('table');
  for (const [name, value] of rows) {
    const tr = t.insertRow();
    const th = document.createElement('th');
    th.textContent = name;
    tr.append(th);
    tr.insertCell().textContent = value;
  }
  return t;
}

// The scalars of an answer (lists of numbers joined), in its own order.
function scalarRows(answer) {
  const rows = [];
  for (const [key, value] of Object.entries(answer)) {
    if (key === 'points' || key === 'plans' || key === 'remaining_at_most') continue;
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
      for (const [inner, v] of Object.entries(value)) rows.push([`${key}.${inner}`, shown(v)]);
    } else {
      rows.push([key, Array.isArray(value) ? value.map(shown).join(', ') : shown(value)]);
    }
  }
  return rows;
}

function showNumbers(method, answer, curves) {
  const box = $('numbers');
  box.replaceChildren();
  const heading = (text) => {
    const h = document.createElement('h3');
    h.textContent = text;
    box.append(h);
  };
  heading(METHODS[method].endpoint === 'oc' ? 'The plan' : 'The answer');
  box.append(table(scalarRows(answer)));
  if (Array.isArray(answer.plans)) {
    heading('The cheapest plans');
    box.append(table(answer.plans.map((p, k) =>
      [`${k + 1}. n ${p.n}, c ${p.c}`, shown(p.expected_cost)])));
  }
  if (curves && curves.answer !== answer) {
    heading('Its curves');
    box.append(table(scalarRows(curves.answer).filter(([k]) => !['distribution', 'plan', 'sigma']
      .includes(k))));
  }
}

function showExplore(explore) {
  const p = $('explore');
  p.replaceChildren();
  if (!explore) return;
  const button = document.createElement('button');
  button.type = 'button';
  button.id = 'explore-button';
  button.textContent = 'Move this plan with sliders';
  button.addEventListener('click', () => switchTo(explore[0], explore[1]));
  p.append(button);
}

// ------------------------------------------------------------ curves

function download(name, blob) {
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function svgPng(text, name) {
  const image = new Image();
  image.onload = () => {
    const canvas = document.createElement('canvas');
    canvas.width = image.width * 2;
    canvas.height = image.height * 2;
    const context = canvas.getContext('2d');
    context.scale(2, 2);
    context.drawImage(image, 0, 0);
    canvas.toBlob((blob) => blob && download(name, blob), 'image/png');
  };
  image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(text)}`;
}

function button(text, action) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = text;
  b.addEventListener('click', action);
  return b;
}

// The value under the pointer: a line at its P, the curve's point there
// and both numbers.
function followPointer(svg, points, key, axis) {
  const pointer = svg.querySelector('.pointer');
  const scales = chartScales(points, key);
  const move = (event) => {
    const matrix = svg.getScreenCTM();
    if (!matrix) return;
    const at = new DOMPoint(event.clientX, event.clientY).matrixTransform(matrix.inverse());
    const p = pAtX(points, at.x);
    const value = valueAt(points, key, p);
    const px = scales.x(p), py = scales.y(value);
    pointer.setAttribute('visibility', 'visible');
    pointer.querySelector('line').setAttribute('x1', px);
    pointer.querySelector('line').setAttribute('x2', px);
    pointer.querySelector('circle').setAttribute('cx', px);
    pointer.querySelector('circle').setAttribute('cy', py);
    const text = pointer.querySelector('text');
    text.setAttribute('x', px + (px > 300 ? -6 : 6));
    text.setAttribute('text-anchor', px > 300 ? 'end' : 'start');
    text.textContent = `${axis} ${shown(Number(p.toPrecision(4)))}  ${key} ${shown(value)}`;
  };
  svg.addEventListener('pointermove', (event) => {
    pointerAt = { key, clientX: event.clientX, clientY: event.clientY };
    move(event);
  });
  svg.addEventListener('pointerleave', () => {
    pointerAt = null;
    pointer.setAttribute('visibility', 'hidden');
  });
  return move;
}

function drawCurves(curves) {
  const { answer, query } = curves;
  const points = answer.points ?? [];
  lastCurves = { points, query };
  const marks = [];
  const { aql, rql } = marksOf(curves.values);
  if (aql !== null) marks.push({ p: aql, label: 'AQL' });
  if (rql !== null) marks.push({ p: rql, label: 'RQL' });
  const box = $('charts');
  box.dataset.query = query;
  box.dataset.method = curves.method;
  const figures = [];
  let showPointer = null;
  for (const curve of curvesOf(answer)) {
    const text = chartSvg(points, curve.key, curve.title, marks, axisLabel(curves.method));
    const svg = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
    const figure = document.createElement('figure');
    figure.dataset.key = curve.key;
    const caption = document.createElement('figcaption');
    const base = `korvelan-${curve.key.toLowerCase()}`;
    caption.append(
      button('SVG', () => download(`${base}.svg`, new Blob([text], { type: 'image/svg+xml' }))),
      button('PNG', () => svgPng(text, `${base}.png`)));
    figure.append(document.importNode(svg, true), caption);
    const move = followPointer(figure.querySelector('svg'), points, curve.key,
                               METHODS[curves.method].axis ?? 'P');
    if (pointerAt && pointerAt.key === curve.key) showPointer = move;
    figures.push(figure);
  }
  box.replaceChildren(...figures);
  // A pointer resting on a chart as a slider moves keeps showing its value.
  if (showPointer) showPointer(pointerAt);
  const downloads = $('downloads');
  downloads.replaceChildren(
    button('CSV of the curves', () => download('korvelan-curves.csv',
      new Blob([pointsCsv(lastCurves.points)], { type: 'text/csv' }))));
}

// ------------------------------------------------------------ start

buildNav();
buildForm();
history.replaceState(null, '', `/design?${encodeState(state)}`);
request();
