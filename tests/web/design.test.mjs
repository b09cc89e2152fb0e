// The plan designer's pure parts: the state a link carries, the query a
// form asks the server, the axes' ticks and the curve drawn from an answer.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  METHODS, apiQuery, chartScales, chartSvg, decodeState, encodeState, fieldValues, marksOf,
  pRange, planToExplore, pointsCsv, ticks, valueAt,
} from '../../web/design_chart.js';

test('every method\'s state survives its link, defaults and odd values alike', () => {
  for (const method of Object.keys(METHODS)) {
    const defaults = { method, values: fieldValues(method) };
    assert.deepEqual(decodeState(encodeState(defaults)), defaults, method);
    // Every field changed, to text a URL must escape.
    const changed = { method, values: {} };
    for (const field of METHODS[method].fields)
      changed.values[field.name] = field.kind === 'flag' ? '1' : `${field.value}&x=1 #ü`;
    assert.deepEqual(decodeState(`?${encodeState(changed)}`), changed, method);
  }
  // Unknown methods and names fall back to the defaults.
  assert.deepEqual(decodeState('?m=rm%20-rf&zz=0.5'),
                   { method: 'two-point', values: fieldValues('two-point') });
  assert.equal(decodeState('?m=oc&aql=0.5&accept=3').values.accept, '3');
  assert.equal(decodeState('?m=oc&aql=0.5').values.aql, undefined);
});

test('the query asks the command only its own options', () => {
  const cases = [
    ['oc', { 'sample-size': '80', accept: '3', _n2: '0' },
     'sample-size=80&accept=3&lot-size=1000&distribution=binomial&to=0.2&step=0.002'],
    // A double plan: both samples, the cumulative numbers, r = c2 + 1.
    ['oc', { 'sample-size': '50', accept: '-1', _n2: '50', _c2: '3', to: '0.3' },
     'sample-size=50%2C50&accept=-1%2C3&lot-size=1000&distribution=binomial&to=0.3&step=0.003' +
     '&reject=4%2C4'],
    ['plan', { double: '1' },
     'pmin=0.10&pmax=0.40&lots-per-cycle=25&k1=2.00&k2=8.00&lot-size=20&top=5&double='],
    ['plan', { double: '', top: '' },
     'pmin=0.10&pmax=0.40&lots-per-cycle=25&k1=2.00&k2=8.00&lot-size=20'],
    ['variables', {},
     'variables=&sigma=known&aql=0.01&alpha=0.05&rql=0.06&beta=0.1'],
    // The axis follows the risks' RQL where no mark of its own is given.
    ['sequential-oc', { rql: '0.1', truncate: '200' },
     'sequential=&aql=0.01&alpha=0.05&rql=0.1&beta=0.1&truncate=200&to=0.25&step=0.0025'],
    ['chain', { 'lot-size': '', _rql: '' },
     'chain=3&sample-size=20&to=0.5&step=0.005'],
    // u runs past 1 where P stops at it; c above n stays as given.
    ['defects-oc', { 'sample-size': '2', accept: '9', to: '3' },
     'defects=&sample-size=2&accept=9&lot-size=1000&to=3&step=0.03'],
    ['oc', { to: '3' },
     'sample-size=50&accept=2&lot-size=1000&distribution=binomial&to=1&step=0.01'],
    ['stages', { stages: '7', 'lot-size': '' },
     'stages=7&aql=0.01&alpha=0.05&rql=0.06&beta=0.1&distribution=binomial'],
  ];
  for (const [method, given, expected] of cases)
    assert.equal(apiQuery(method, fieldValues(method, given)), expected, method);
});

test('a design\'s plan is explored with its own n, c and lot', () => {
  const [method, values] = planToExplore('two-point', fieldValues('two-point'),
                                         { n: 110, c: 3, p10: 0.0597 });
  assert.equal(method, 'oc');
  assert.deepEqual([values['sample-size'], values.accept, values['lot-size'], values._aql,
                    values._rql], ['110', '3', '1000', '0.01', '0.06']);
  assert.equal(planToExplore('two-point', fieldValues('two-point'), { n: null, c: null }), null);
  const [, doubled] = planToExplore('plan', fieldValues('plan'), {
    plans: [{ n: 7, c: 1, expected_cost: 51.8 }],
    double: { n1: 3, c1: 0, r1: 3, n2: 4, c2: 2, r2: 3, expected_cost: 51.7 } });
  assert.deepEqual([doubled['sample-size'], doubled.accept, doubled._n2, doubled._c2],
                   ['3', '0', '4', '2']);
});

test('each new design hands its plan to the oc that draws it', () => {
  const cases = [
    ['sequential', { rql: '0.08' }, { h1: 1.2, h2: 1.5, s: 0.03, truncation: 330 },
     'sequential-oc', { aql: '0.01', rql: '0.08', truncate: '' }],
    ['csp1', { fraction: '0.2' }, { met: true, i: 54, aoql_at: 0.0378 },
     'csp1-oc', { clearance: '54', fraction: '0.2', to: '0.2' }],
    ['defects', { _lot: '500', rql: '1.5' }, { n: 3, c: 5 },
     'defects-oc', { 'sample-size': '3', accept: '5', 'lot-size': '500', _rql: '1.5' }],
    ['stages', { distribution: 'poisson' }, { n: [44, 44, 44], c: [0, 1, 3], r: [3, 4, 4] },
     'stages-oc', { 'sample-size': '44,44,44', accept: '0,1,3', reject: '3,4,4',
                    distribution: 'poisson', _aql: '0.01' }],
  ];
  for (const [method, given, answer, expected, wanted] of cases) {
    const [next, values] = planToExplore(method, fieldValues(method, given), answer);
    assert.equal(next, expected, method);
    for (const [name, value] of Object.entries(wanted)) assert.equal(values[name], value, name);
  }
  assert.equal(planToExplore('csp1', fieldValues('csp1'), { met: false, i: null }), null);
  assert.deepEqual(marksOf(fieldValues('sequential-oc')), { aql: 0.01, rql: 0.06 });
  assert.deepEqual(marksOf(fieldValues('oc', { _aql: '', _rql: 'x' })), { aql: null, rql: null });
});

test('ticks are round, within the range, and end on it where it is round', () => {
  const cases = [
    [0, 1, 5, [0, 0.2, 0.4, 0.6, 0.8, 1]],
    [0, 0.15, 6, [0, 0.05, 0.1, 0.15]],
    [0, 0.2, 6, [0, 0.05, 0.1, 0.15, 0.2]],
    [0, 0.0153, 5, [0, 0.005, 0.01, 0.015]],
    [0, 1000, 5, [0, 200, 400, 600, 800, 1000]],
    [0.3, 0.7, 4, [0.3, 0.4, 0.5, 0.6, 0.7]],
    [0, 3e-6, 3, [0, 1e-6, 2e-6, 3e-6]],
    [5, 5, 5, [5]],
  ];
  for (const [low, high, count, expected] of cases)
    assert.deepEqual(ticks(low, high, count), expected, `${low}..${high}`);
  assert.deepEqual([pRange(null, 0.06), pRange(null, NaN), pRange(0.3, 0.06), pRange(null, 0.9)],
                   [{ to: 0.2, step: 0.002 }, { to: 0.5, step: 0.005 }, { to: 0.3, step: 0.003 },
                    { to: 1, step: 0.01 }]);
});

test('the curve drawn maps back to the answer\'s points', () => {
  const points = [0, 0.05, 0.1, 0.15].map((P) => ({ P, PA: (1 - P) ** 20, AOQ: P * (1 - P) ** 20 }));
  for (const key of ['PA', 'AOQ']) {
    const svg = chartSvg(points, key, key, [{ p: 0.06, label: 'RQL' }]);
    const s = chartScales(points, key);
    const drawn = svg.match(/class="curve" points="([^"]*)"/)[1].split(' ')
      .map((pair) => pair.split(',').map(Number));
    assert.equal(drawn.length, points.length);
    drawn.forEach(([x, y], k) => {
      assert.ok(Math.abs(x - s.x(points[k].P)) < 0.01 && Math.abs(y - s.y(points[k][key])) < 0.01);
    });
    // The axis reaches the largest value, and the mark sits on the curve.
    assert.ok(s.yHigh >= Math.max(...points.map((p) => p[key])));
    const mark = svg.match(/class="mark-point"[^>]*data-value="([^"]*)"/);
    assert.equal(Number(mark[1]), valueAt(points, key, 0.06));
  }
  // Full precision, the answer's own columns.
  assert.equal(pointsCsv([{ P: 0, PA: 1 }, { P: 0.05, PA: 1 / 3 }]),
               'P,PA\n0,1\n0.05,0.3333333333333333\n');
});
